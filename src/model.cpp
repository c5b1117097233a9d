/*
 * Estimates the topic model by collapsed Gibbs sampling over two-word and three-word terms and
 * writes p(z) and p(w|z) as text. run() loads the terms, gives each a random topic, then sweeps
 * n_iter times, taking a term out of the counts, weighing the topics and putting it back under the
 * drawn one. Both sweep forms share nb_z, nb_z2 and nb_z3. The plain form keeps word counts in
 * nwz, while the fast one works on nwk and copies it back into nwz, which saving reads.
 */
#include "src/model.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "kernel/fixed_run.h"
#include "kernel/pipelined_sweep.h"
#include "src/check.h"
#include "src/doc.h"
#include "src/sampler.h"
#include "src/str_util.h"

Model::Model(int K, int W, double a, double b, int n_iter, int save_step, bool has_b)
    : W(W), K(K), n_iter(n_iter), save_step(save_step), alpha(a), beta(b), has_background(has_b) {
  pw_b.resize(W);
  nwz.resize(K, W);
  nb_z.resize(K);
  nb_z2.resize(K);
  nb_z3.resize(K);
}

void Model::run(std::string doc_pt, std::string res_dir) {
  load_docs(doc_pt);
  model_init();
  std::cout << "Begin iteration" << std::endl;
  std::string out_dir = res_dir + "k" + str_util::itos(K) + ".";
  for (int it = 1; it <= n_iter; ++it) {
    std::cout << "\riter " << it << "/" << n_iter;
    std::cout.flush();
    if (factors) sweep_fast();
    else
      for (size_t b = 0; b < bs.size(); ++b) update_biterm(bs[b]);
    // Checked before the modulo, which a zero step would turn into a division by zero.
    BTM_CHECK(save_step >= 1, "save_step >= 1");
    if (it % save_step == 0) save_res(out_dir);
  }
  // Each save overwrites the last one. With n_iter 10 and save_step 4, the files are written after
  // sweeps 4 and 8 and finally here.
  save_res(out_dir);
}

void Model::load_docs(std::string dfile) {
  std::cout << "load docs: " << dfile << std::endl;
  std::ifstream rf(dfile);
  if (!rf) {
    std::cout << "file not find:" << dfile << std::endl;
    std::exit(-1);
  }
  std::string line;
  while (std::getline(rf, line)) {
    Doc doc(line);
    doc.gen_biterms(bs, fixed_run::pair_window);
    for (int i = 0; i < doc.size(); ++i) {
      int w = doc.get_w(i);
      pw_b[w] = 1.0 + pw_b[w];
    }
  }
  // A smoother of 0 leaves plain relative frequencies: a word seen 3 times among 12 gets 0.25.
  pw_b.normalize(0);
}

void Model::model_init() {
  Sampler::seed(Sampler::init_seed());
  // The factors must exist before the loop below, because assign_biterm_topic fills nwk only when
  // they are set. They also take bs.size(), so the corpus has to be loaded by now.
  if (fast_updates()) {
    factors.reset(new kernel::TopicFactors(K, W, alpha, beta, bs.size()));
    nwk.assign(static_cast<size_t>(W) * factors->padded(), 0);
  }
  for (Biterm& bi : bs) {
    int k = Sampler::uni_sample(K);
    assign_biterm_topic(bi, k);
  }
}

void Model::update_biterm(Biterm& bi) {
  // The term leaves the counts before the weights are computed; otherwise its own old label would
  // pull the draw towards the same topic.
  reset_biterm_topic(bi);
  Pvec<double> pz;
  compute_pz_b(bi, pz);
  int k = Sampler::mult_sample(pz.to_vector());
  assign_biterm_topic(bi, k);
}

void Model::assign_biterm_topic(Biterm& bi, int k) {
  bi.set_z(k);
  int w1 = bi.get_wi();
  int w2 = bi.get_wj();
  int w3 = bi.get_wz();
  nb_z[k] += 1;
  nwz[k][w1] += 1;
  nwz[k][w2] += 1;
  // A third word of -1 marks a two-word term, so each term raises exactly one of nb_z2 and nb_z3.
  if (w3 != -1) {
    nwz[k][w3] += 1;
    nb_z3[k] += 1;
  } else {
    nb_z2[k] += 1;
  }
  // Comes after the changes to nb_z2 and nb_z3, since count_fast passes their new values to the
  // factors.
  if (factors) count_fast(bi, k, +1);
}

void Model::reset_biterm_topic(Biterm& bi) {
  int k = bi.get_z();
  int w1 = bi.get_wi();
  int w2 = bi.get_wj();
  int w3 = bi.get_wz();
  nb_z[k] -= 1;
  nwz[k][w1] -= 1;
  nwz[k][w2] -= 1;
  if (w3 != -1) {
    nwz[k][w3] -= 1;
    nb_z3[k] -= 1;
  } else {
    nb_z2[k] -= 1;
  }
  // The counts are integers, so a bound just below zero accepts 0 and rejects -1, which would mean
  // a term was removed twice or under the wrong topic.
  BTM_CHECK(nb_z[k] > -10e-7 && nwz[k][w1] > -10e-7 && nwz[k][w2] > -10e-7,
            "nb_z[k] > -10e-7 && nwz[k][w1] > -10e-7 && nwz[k][w2] > -10e-7");
  if (factors) count_fast(bi, k, -1);
  bi.reset_z();
}

// The fast form has no special case for a background topic 0, and positive smoothers keep the
// weights from going negative.
bool Model::fast_updates() const { return !has_background && alpha > 0 && beta > 0 && K >= 1; }

void Model::count_fast(const Biterm& bi, int k, int delta) {
  nwk_row(bi.get_wi())[k] += delta;
  nwk_row(bi.get_wj())[k] += delta;
  if (bi.get_wz() != -1) nwk_row(bi.get_wz())[k] += delta;
  factors->update(k, nb_z2[k], nb_z3[k]);
}

// A sweep over the term list in order, through the model's own count
// operations (with their checks), in the pipelined form of the kernel.
struct Model::ListSweep {
  Model& m;
  size_t pos = 0;

  bool next(kernel::Term& t) {
    if (pos == m.bs.size()) return false;
    const Biterm& bi = m.bs[pos++];
    t = {bi.get_wi(), bi.get_wj(), bi.get_wz()};
    return true;
  }
  // Relies on i being the position at which next() handed out the term, because it indexes bs
  // directly.
  void remove(uint64_t i, const kernel::Term&) { m.reset_during_sweep(m.bs[i]); }
  void insert(uint64_t i, const kernel::Term&, int k) { m.assign_during_sweep(m.bs[i], k); }
  const int* row(int w) const { return m.nwk_row(w); }
  const kernel::TopicFactors& factors() const { return *m.factors; }
  int random() const { return Sampler::next(); }
};

void Model::sweep_fast() {
  ListSweep ops{*this};
  std::vector<double> weights(factors->padded()), next_weights(factors->padded());
  kernel::pipelined_sweep(ops, weights.data(), next_weights.data());
  // Transposes the word-major counts back into topic rows, leaving out the padding beyond K.
  // Without this, save_pw_z would write the counts from before the sweep.
  for (int k = 0; k < K; ++k) {
    Pvec<int>& row = nwz[k];
    for (int w = 0; w < W; ++w) row[w] = nwk_row(w)[k];
  }
}

// assign_biterm_topic and reset_biterm_topic as a sweep needs them: the same
// counts and the same check, with the word counts kept only in nwk (a
// word's K counts side by side) until the sweep copies them into nwz.
void Model::assign_during_sweep(Biterm& bi, int k) {
  bi.set_z(k);
  nb_z[k] += 1;
  if (bi.get_wz() != -1) nb_z3[k] += 1;
  else nb_z2[k] += 1;
  count_fast(bi, k, +1);
}

void Model::reset_during_sweep(Biterm& bi) {
  int k = bi.get_z();
  nb_z[k] -= 1;
  if (bi.get_wz() != -1) nb_z3[k] -= 1;
  else nb_z2[k] -= 1;
  count_fast(bi, k, -1);
  const int c1 = nwk_row(bi.get_wi())[k];
  const int c2 = nwk_row(bi.get_wj())[k];
  BTM_CHECK(nb_z[k] > -10e-7 && c1 > -10e-7 && c2 > -10e-7,
            "nb_z[k] > -10e-7 && nwz[k][w1] > -10e-7 && nwz[k][w2] > -10e-7");
  bi.reset_z();
}

void Model::compute_pz_b(Biterm& bi, Pvec<double>& pz) {
  pz.resize(K);
  int w1 = bi.get_wi();
  int w2 = bi.get_wj();
  int w3 = bi.get_wz();
  double pw1k, pw2k, pw3k = 1.0, pk;
  const double N = static_cast<double>(static_cast<unsigned long long>(bs.size()));
  for (int k = 0; k < K; ++k) {
    if (has_background && k == 0) {
      pw1k = pw_b[w1];
      pw2k = pw_b[w2];
    } else {
      // Words now held by topic k: 4 two-word and 2 three-word terms give 2 * 4 + 3 * 2 = 14.
      int s = 2 * nb_z2[k] + 3 * nb_z3[k];
      double bw = beta * W;
      pw1k = (nwz[k][w1] + beta) / (s + bw);
      // The denominator grows by one per word, as if the term's earlier words had already joined
      // the topic.
      pw2k = (nwz[k][w2] + beta) / ((s + 1) + bw);
      // For a two-word term pw3k stays 1.0 and drops out of the product.
      if (w3 != -1) pw3k = (nwz[k][w3] + beta) / ((s + 2) + bw);
    }
    // The divisor is the same for each topic, so it scales the weights without changing the draw.
    // With K = 2, alpha = 1, N = 8 and 3 terms in the topic, pk is 4 / 10 = 0.4.
    pk = (nb_z2[k] + nb_z3[k] + alpha) / (alpha * K + N);
    pz[k] = pk * pw1k * pw2k * pw3k;
  }
}

void Model::save_res(std::string dir) {
  std::string pt = dir + "pz";
  std::cout << "\nwrite p(z): " << pt << std::endl;
  save_pz(pt);
  std::string pt2 = dir + "pw_z";
  std::cout << "write p(w|z): " << pt2 << std::endl;
  save_pw_z(pt2);
}

void Model::save_pz(std::string pt) {
  for (int k = 0; k < K; ++k) nb_z[k] = nb_z2[k] + nb_z3[k];
  Pvec<double> pz(nb_z);
  // Counts 3 and 1 with alpha 0.5 become 3.5 / 5 = 0.7 and 1.5 / 5 = 0.3.
  pz.normalize(alpha);
  pz.write(pt, ' ');
}

void Model::save_pw_z(std::string pt) {
  Pmat<double> pw_z(K, W);
  std::ofstream wf(pt);
  if (!wf) {
    std::cout << "Path not exists:" << pt << std::endl;
    std::exit(-1);
  }
  std::string line;
  for (int k = 0; k < K; ++k) {
    // The topic's word total plus beta for each vocabulary word, which makes the row sum to 1 up
    // to rounding.
    double denom = (2 * nb_z2[k] + 3 * nb_z3[k]) + W * beta;
    for (int w = 0; w < W; ++w) pw_z[k][w] = (nwz[k][w] + beta) / denom;
    line.clear();
    pw_z[k].append_str(line, ' ');
    line.push_back('\n');
    wf << line;
    wf.flush();
  }
  wf.close();
  // Tested after close() because buffered text may fail to reach the file only then.
  if (wf.fail()) {
    std::cout << "Write failed:" << pt << std::endl;
    std::exit(-1);
  }
}
