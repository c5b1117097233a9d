/*
 * Infers p(z|d) for each line of a document file from a trained model and writes one row of K
 * values per line. run loads p(z) and p(w|z), then prepare_fast tries to build a
 * kernel::TopicPosterior from them. For each document doc_infer uses that object if it exists and
 * all the word ids are in the vocabulary, and otherwise falls back to the loops here, chosen by
 * the type string.
 */
#include "src/infer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include "kernel/fixed_run.h"
#include "src/check.h"
#include "src/str_util.h"

// The type is not tested here: an unknown one stops the run only when doc_infer meets the first
// document.
Infer::Infer(std::string type, int K) : K(K), type(type) {}

void Infer::run(std::string docs_pt, std::string model_dir) {
  load_para(model_dir);
  // Must follow load_para, as it copies and checks the loaded pz and pw_z.
  prepare_fast();
  std::cout << "Infer p(z|d) for docs in: " << docs_pt << std::endl;
  std::ifstream rf(docs_pt);
  BTM_CHECK(rf, "rf");
  // The directory is joined as plain text, so model_dir must bring its own trailing separator.
  std::string pt = model_dir + "k" + str_util::itos(K) + ".pz_d";
  std::ofstream wf(pt);
  BTM_CHECK(wf, "wf");
  std::cout << "write p(z|d): " << pt << std::endl;
  std::string line, out;
  while (std::getline(rf, line)) {
    Doc doc(line);
    // Sized to K up front because fast_infer assigns by index and does not resize.
    Pvec<double> pz_d(K);
    doc_infer(doc, pz_d);
    out.clear();
    pz_d.append_str(out, ' ');
    out.push_back('\n');
    wf << out;
    // A failed BTM_CHECK aborts without closing this stream; flushing after each row keeps the
    // rows of the documents already done.
    wf.flush();
  }
  wf.close();
  // The stream's error state is sticky, so this one test after close also catches a write that
  // failed in an earlier row.
  if (wf.fail()) {
    std::cout << "Write failed:" << pt << std::endl;
    std::exit(-1);
  }
}

void Infer::load_para(std::string model_dir) {
  std::string pt = model_dir + "k" + str_util::itos(K) + ".pz";
  std::cout << "load p(z):" << pt << std::endl;
  pz.loadFile(pt);
  BTM_CHECK(std::abs(pz.sum() - 1) < 1e-4, "abs(pz.sum() - 1) < 1e-4");
  std::string pt2 = model_dir + "k" + str_util::itos(K) + ".pw_z";
  std::cout << "load p(w|z):" << pt2 << std::endl;
  pw_z.load(pt2);
  std::printf("n(z)=%d, n(w)=%d\n", pw_z.rows(), pw_z.cols());
  if (pw_z.rows() > 0) std::cout << pw_z[0].sum() << std::endl;
  // Only topic 0 is tested for summing to 1. The row count comes first in the condition, so an
  // empty matrix is never indexed.
  BTM_CHECK(pw_z.rows() > 0 && std::abs(pw_z[0].sum() - 1) < 1e-4,
            "pw_z.rows() > 0 && abs(pw_z[0].sum() - 1) < 1e-4");
}

void Infer::doc_infer(const Doc& doc, Pvec<double>& pz_d) {
  // `fast` is null when prepare_fast gave up, and fast_infer returns false before it touches pz_d,
  // so the methods below start clean in both cases.
  if (fast && fast_infer(doc, pz_d)) return;
  if (type == "sum_b") {
    doc_infer_sum_b(doc, pz_d);
  } else if (type == "sub_w") {
    // The type is spelled sub_w although the method is sum_w; the string is what callers must
    // pass.
    doc_infer_sum_w(doc, pz_d);
  } else if (type == "mix") {
    doc_infer_mix(doc, pz_d);
  } else {
    std::cout << "[Err] unkown infer type:" << type << std::endl;
    std::exit(1);
  }
}

void Infer::doc_infer_sum_b(const Doc& doc, Pvec<double>& pz_d) {
  pz_d.assign(K, 0.0);
  // One word forms no pair, so its topic weights p(z) p(w|z) are used directly.
  if (doc.size() == 1) {
    int w0 = doc.get_w(0);
    for (int k = 0; k < K; ++k) pz_d[k] = pz[k] * pw_z[k][w0];
  } else {
    std::vector<Biterm> bs;
    doc.gen_biterms(bs, fixed_run::pair_window);
    int W = pw_z.cols();
    Pvec<double> pz_b;
    for (const Biterm& bi : bs) {
      int w1 = bi.get_wi();
      int w2 = bi.get_wj();
      int w3 = bi.get_wz();
      if (w2 >= W) continue;
      pz_b.assign(K, 0.0);
      for (int k = 0; k < K; ++k) {
        BTM_CHECK(pw_z[k][w1] > 0 && pw_z[k][w2] > 0, "pw_z[k][w1]>0 && pw_z[k][w2]>0");
        if (w3 == -1) pz_b[k] = pz[k] * pw_z[k][w1] * pw_z[k][w2];
        else pz_b[k] = pz[k] * pw_z[k][w1] * pw_z[k][w2] * pw_z[k][w3];
      }
      // Normalising each term before adding it gives frequent and rare terms the same weight: raw
      // values 0.03 and 0.01 add 0.75 and 0.25.
      pz_b.normalize(0);
      for (int k = 0; k < K; ++k) pz_d[k] += pz_b[k];
    }
  }
  pz_d.normalize(0);
}

// Averages p(z|w) over the document's words. A word that occurs twice counts twice, and ids beyond
// the vocabulary are skipped.
void Infer::doc_infer_sum_w(const Doc& doc, Pvec<double>& pz_d) {
  pz_d.assign(K, 0.0);
  int W = pw_z.cols();
  Pvec<double> pz_w;
  for (int w : doc.get_ws()) {
    if (w >= W) continue;
    pz_w.assign(K, 0.0);
    for (int k = 0; k < K; ++k) pz_w[k] = pz[k] * pw_z[k][w];
    pz_w.normalize(0);
    for (int k = 0; k < K; ++k) pz_d[k] += pz_w[k];
  }
  pz_d.normalize(0);
}

// Multiplies p(z) by p(w|z) for every known word, so unlike the two sums above a single unlikely
// word can rule a topic out.
void Infer::doc_infer_mix(const Doc& doc, Pvec<double>& pz_d) {
  pz_d.resize(K);
  for (int k = 0; k < K; ++k) pz_d[k] = pz[k];
  int W = pw_z.cols();
  for (int w : doc.get_ws()) {
    if (w >= W) continue;
    // The factor W is the same for every topic and cancels in the normalisation. It keeps the
    // product near 1, as a uniform p(w|z) of 1/W becomes 1, so long documents underflow later.
    for (int k = 0; k < K; ++k) pz_d[k] *= pw_z[k][w] * static_cast<double>(W);
  }
  pz_d.normalize(0);
}

// Bayes' rule for one word in a document: p(z|d,w) is proportional to p(w|z) p(z|d). `w` must be a
// column of pw_z.
void Infer::compute_pz_dw(int w, const Pvec<double>& pz_d, Pvec<double>& p) {
  p.resize(K);
  for (int k = 0; k < K; ++k) p[k] = pw_z[k][w] * pz_d[k];
  p.normalize(0);
}

namespace {

// NaN fails the comparison, infinity the second test.
bool positive_finite(double v) { return v > 0 && std::isfinite(v); }

}  // namespace

// Each early return leaves `fast` null, which is no error: the documents then go through the loops
// of this class.
void Infer::prepare_fast() {
  kernel::InferMode mode;
  if (!kernel::parse_infer_mode(type, mode) || K < 1) return;
  // btm's own modes only (those of doc_infer): any other type, em among
  // them, goes on to doc_infer's refusal.
  using kernel::InferMode;
  if (mode != InferMode::sum_b && mode != InferMode::sub_w && mode != InferMode::mix) return;
  // Sizes are tested before the loops below index up to K.
  if (pz.size() < static_cast<size_t>(K) || pw_z.rows() < K) return;
  kernel::TopicModel m;
  m.K = K;
  m.W = pw_z.cols();
  const Pvec<double>& p = pz;  // read-only access: no report on the way
  for (int k = 0; k < K; ++k) {
    if (!positive_finite(p[k])) return;
    m.pz.push_back(p[k]);
  }
  for (int k = 0; k < K; ++k) {
    const Pvec<double>& row = pw_z[k];
    if (row.size() < static_cast<size_t>(m.W)) return;
    for (int w = 0; w < m.W; ++w) {
      if (!positive_finite(row[w])) return;
      // Appended topic by topic, so the matrix is K x W in row-major order.
      m.pw_z.push_back(row[w]);
    }
  }
  fast.reset(new kernel::TopicPosterior(m, mode));
}

bool Infer::fast_infer(const Doc& doc, Pvec<double>& pz_d) {
  const int W = pw_z.cols();
  // One id outside the vocabulary sends the whole document to the slower loops.
  for (int w : doc.get_ws())
    if (w < 0 || w >= W) return false;
  // fast_out is kept between documents, so its storage is allocated once.
  fast_out.resize(K);
  fast->infer(doc.get_ws().data(), doc.get_ws().size(), fast_out.data());
  for (int k = 0; k < K; ++k) pz_d[k] = fast_out[k];
  return true;
}
