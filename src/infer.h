// Infer: loads p(z) and p(w|z) from the model files and writes p(z|d) for
// every line of a corpus, in one of the modes "sum_b", "sub_w" and "mix".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kernel/topic_posterior.h"
#include "src/doc.h"
#include "src/pmat.h"
#include "src/pvec.h"

class Infer {
 public:
  Infer(std::string type, int K);

  // Loads the model files of model_dir and writes "<model_dir>k<K>.pz_d",
  // one line of K values per line of the corpus docs_pt.
  void run(std::string docs_pt, std::string model_dir);

 private:
  friend struct InferAccess;  // white-box tests of the modes

  void load_para(std::string model_dir);
  void doc_infer(const Doc& doc, Pvec<double>& pz_d);
  void doc_infer_sum_b(const Doc& doc, Pvec<double>& pz_d);
  void doc_infer_sum_w(const Doc& doc, Pvec<double>& pz_d);
  void doc_infer_mix(const Doc& doc, Pvec<double>& pz_d);
  void compute_pz_dw(int w, const Pvec<double>& pz_d, Pvec<double>& p);

  // The fast form of the modes: the same values, computed by the shared
  // inference kernel. Set up after loading when the model allows it (K
  // positive finite values of p(z), K rows of at least W positive finite
  // values), and used for documents whose ids all lie in [0, W); any other
  // document goes through the modes above, with their checks.
  void prepare_fast();
  bool fast_infer(const Doc& doc, Pvec<double>& pz_d);

  std::unique_ptr<kernel::TopicPosterior> fast;
  std::vector<double> fast_out;  // one document's values, reused

  int K;
  std::string type;
  std::string dfile;
  Pvec<double> pz;
  Pmat<double> pw_z;
};
