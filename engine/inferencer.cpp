#include "inferencer.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "num_text.h"
#include "term_walk.h"

namespace engine {

bool parse_infer_mode(const std::string& text, InferMode& mode) {
  if (text == "sum_b")
    mode = InferMode::sum_b;
  else if (text == "sub_w")
    mode = InferMode::sub_w;
  else if (text == "mix")
    mode = InferMode::mix;
  else
    return false;
  return true;
}

Inferencer::Inferencer(const TopicModel& model, InferMode mode, int window)
    : K_(model.K), Kp_((model.K + 3) / 4 * 4), W_(model.W), mode_(mode), window_(window) {
  pz_.assign(Kp_, 0.0);
  std::copy(model.pz.begin(), model.pz.begin() + K_, pz_.begin());
  pw_.assign(static_cast<size_t>(W_) * Kp_, 0.0);
  for (int k = 0; k < K_; ++k)
    for (int w = 0; w < W_; ++w) pw_[static_cast<size_t>(w) * Kp_ + k] = model.pw(k, w);
}

namespace {

// Divides every value by the sum of all values, formed in ascending order
// from 0.0: a plain normalisation without smoothing, rounded step by step.
void normalize(double* p, int K) {
  double s = 0.0;
  for (int k = 0; k < K; ++k) s += p[k];
  const double d = 0.0 + s;
  for (int k = 0; k < K; ++k) p[k] = (p[k] + 0.0) / d;
}

}  // namespace

void Inferencer::sum_b(const int* ws, size_t n, double* out) const {
  std::fill(out, out + K_, 0.0);
  if (n == 1) {
    // The one-word case has no vocabulary test in btm's inference (an id
    // outside stops the run there); never read outside the model here.
    if (ws[0] >= W_) throw std::out_of_range("word id outside the model's vocabulary");
    const double* p0 = pw(ws[0]);
    for (int k = 0; k < K_; ++k) out[k] = pz_[k] * p0[k];
  } else {
    std::vector<double> pz_b(Kp_);
    for_each_term(ws, static_cast<int>(n), window_, [&](int a, int b, int c) {
      if (b >= W_) return;
      const double *pa = pw(a), *pb = pw(b);
      if (c < 0) {
        for (int k = 0; k < K_; ++k) pz_b[k] = pz_[k] * pa[k] * pb[k];
      } else {
        const double* pc = pw(c);
        for (int k = 0; k < K_; ++k) pz_b[k] = pz_[k] * pa[k] * pb[k] * pc[k];
      }
      normalize(pz_b.data(), K_);
      for (int k = 0; k < K_; ++k) out[k] += pz_b[k];
    });
  }
  normalize(out, K_);
}

void Inferencer::sub_w(const int* ws, size_t n, double* out) const {
  std::fill(out, out + K_, 0.0);
  std::vector<double> pz_w(K_);
  for (size_t i = 0; i < n; ++i) {
    if (ws[i] >= W_) continue;
    const double* p = pw(ws[i]);
    for (int k = 0; k < K_; ++k) pz_w[k] = pz_[k] * p[k];
    normalize(pz_w.data(), K_);
    for (int k = 0; k < K_; ++k) out[k] += pz_w[k];
  }
  normalize(out, K_);
}

void Inferencer::mix(const int* ws, size_t n, double* out) const {
  std::copy(pz_.begin(), pz_.begin() + K_, out);
  const double scale = static_cast<double>(W_);
  for (size_t i = 0; i < n; ++i) {
    if (ws[i] >= W_) continue;
    const double* p = pw(ws[i]);
    for (int k = 0; k < K_; ++k) out[k] *= p[k] * scale;
  }
  normalize(out, K_);
}

void Inferencer::infer(const int* ws, size_t n, double* out) const {
  switch (mode_) {
    case InferMode::sum_b: sum_b(ws, n, out); break;
    case InferMode::sub_w: sub_w(ws, n, out); break;
    case InferMode::mix: mix(ws, n, out); break;
  }
}

void Inferencer::append_block(const Corpus& corpus, size_t d0, size_t d1,
                              std::string& text) const {
  std::vector<double> pz_d(K_);
  for (size_t d = d0; d < d1; ++d) {
    infer(corpus.doc_begin(d), corpus.doc_size(d), pz_d.data());
    num_text::append_doubles(text, pz_d.data(), K_, ' ');
    text.push_back('\n');
  }
}

bool Inferencer::infer_to(const Corpus& corpus, int threads, std::ostream& out) const {
  threads = std::max(1, threads);
  const size_t block = 2048;
  std::vector<std::string> texts(threads);
  for (size_t start = 0; start < corpus.docs() && out; start += block * threads) {
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      size_t d0 = std::min(corpus.docs(), start + t * block);
      size_t d1 = std::min(corpus.docs(), d0 + block);
      texts[t].clear();
      if (threads == 1)
        append_block(corpus, d0, d1, texts[t]);
      else
        pool.emplace_back([this, &corpus, d0, d1, &texts, t] { append_block(corpus, d0, d1, texts[t]); });
    }
    for (auto& th : pool) th.join();
    for (const std::string& s : texts) out << s;
  }
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace engine
