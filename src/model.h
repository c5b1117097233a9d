// Model: the state of estimation (configuration, all terms of the corpus,
// the topic counts and the background word distribution) and the collapsed
// Gibbs sampler that moves the terms' topic labels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kernel/term_weights.h"
#include "src/biterm.h"
#include "src/pmat.h"
#include "src/pvec.h"

class Model {
 public:
  std::vector<Biterm> bs;

  Model(int K, int W, double a, double b, int n_iter, int save_step, bool has_b);

  // Loads the corpus, draws the initial topics, runs the sweeps and writes
  // the model files under res_dir ("<res_dir>k<K>.pz", "<res_dir>k<K>.pw_z").
  void run(std::string doc_pt, std::string res_dir);
  // Appends every document's terms to bs and counts its words into pw_b.
  void load_docs(std::string dfile);

 protected:
  int W;
  int K;
  int n_iter;
  int save_step;
  double alpha;
  double beta;
  Pvec<int> nb_z;
  Pvec<int> nb_z2;
  Pvec<int> nb_z3;
  Pmat<int> nwz;
  Pvec<double> pw_b;
  bool has_background;

 private:
  friend struct ModelAccess;  // white-box tests of the count bookkeeping

  void model_init();
  void update_biterm(Biterm& bi);
  void reset_biterm_topic(Biterm& bi);
  void assign_biterm_topic(Biterm& bi, int k);
  void compute_pz_b(Biterm& bi, Pvec<double>& pz);
  void save_res(std::string dir);
  void save_pz(std::string pt);
  void save_pw_z(std::string pt);

  // The fast form of a sweep: the same weights and the same draws as
  // update_biterm term after term, from a word-major copy of nwz (a word's
  // K counts side by side) and per-topic factors kept in step with the
  // counts, software-pipelined. Used when the weights cannot be negative
  // and topic 0 is not a background topic.
  bool fast_updates() const;
  void sweep_fast();
  void assign_during_sweep(Biterm& bi, int k);
  void reset_during_sweep(Biterm& bi);
  struct ListSweep;
  void count_fast(const Biterm& bi, int k, int delta);

  // Word w's counts, one per topic, padded to factors->padded() topics.
  int* nwk_row(int w) { return &nwk[static_cast<size_t>(w) * factors->padded()]; }
  const int* nwk_row(int w) const { return &nwk[static_cast<size_t>(w) * factors->padded()]; }

  std::vector<int> nwk;                           // nwk_row(w)[k] == nwz[k][w]
  std::unique_ptr<kernel::TopicFactors> factors;  // set once the corpus is loaded
};
