// Inferencer: p(z|d) for every document of a corpus under a trained model,
// computed on several threads and written in corpus order. A document
// without words gets p(z).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/corpus.h"
#include "kernel/fixed_run.h"
#include "kernel/topic_model.h"
#include "kernel/topic_posterior.h"

namespace engine {

// The inference mode of btm-cli and the library when none is named. sub_w
// gave the p(z|d) that a classifier and a clustering of real labelled short
// and long texts agree with best (bench/quality_bench.sh: the package
// descriptions of this machine, against their Sections); btm keeps sum_b.
constexpr kernel::InferMode kDefaultInferMode = kernel::InferMode::sub_w;

// One document's p(z|d) as handed to a DocFormatter: its 0-based number in
// the corpus, its number of words and its K values.
struct DocPosterior {
  size_t doc;
  size_t words;
  const double* pz_d;
  int topics;
};

// Appends the text of one document to `text`. Called on several threads at
// once, so it must not change shared state.
using DocFormatter = std::function<void(const DocPosterior&, std::string& text)>;

class Inferencer {
 public:
  // The model's values must be positive; the window is the pair window.
  Inferencer(const kernel::TopicModel& model, kernel::InferMode mode, int window = fixed_run::pair_window);
  // The same from the model's word-major rows, taken over.
  Inferencer(kernel::WordRows rows, kernel::InferMode mode, int window = fixed_run::pair_window);

  int topics() const { return posterior_.topics(); }

  // One document's K values of p(z|d) (see kernel::TopicPosterior::infer).
  // A document without terms (no words, or only ids at or above W, which
  // the posterior skips) has nothing to infer from: it gets p(z), the
  // model's answer for a document it knows nothing of, where the sums of
  // sum_b and sub_w alone give NaN (btm's rows for it), and em, which
  // starts from sub_w, too. mix gives p(z) itself, and its NaN is an
  // overflow, kept.
  void infer(const int* ws, size_t n, double* out) const {
    posterior_.infer(ws, n, out);
    if (mode_ != kernel::InferMode::mix && !pz_.empty() && std::isnan(out[0]))
      std::copy(pz_.begin(), pz_.end(), out);
  }

  // Writes one text line per document of the corpus, in corpus order: K
  // values, each followed by a space, then "\n" (the layout of btm's
  // k<K>.pz_d). Documents are computed on `threads` threads; the text is the
  // same for every thread count. False when writing to `out` failed.
  bool infer_to(const kernel::Corpus& corpus, int threads, std::ostream& out) const;
  // The same with the text of each document made by `format`, still in
  // corpus order and the same for every thread count.
  bool infer_to(const kernel::Corpus& corpus, int threads, const DocFormatter& format,
                std::ostream& out) const;

  // Every document's K values into `out` (D x K, row d for document d), on
  // up to `threads` threads, each a contiguous share of the documents; the
  // values are the same for every thread count.
  void infer_all(const kernel::Corpus& corpus, int threads, double* out) const;

  // The line of btm's k<K>.pz_d: K values, each followed by a space, "\n".
  static void append_matrix_row(const DocPosterior& doc, std::string& text);

 private:
  void append_block(const kernel::Corpus& corpus, size_t d0, size_t d1, const DocFormatter& format,
                    std::string& text) const;

  kernel::TopicPosterior posterior_;
  kernel::InferMode mode_;
  std::vector<double> pz_;  // p(z), the row of a document without terms
};

}  // namespace engine
