// Inferencer: p(z|d) for every document of a corpus under a trained model,
// computed on several threads and written in corpus order.
#pragma once

#include <ostream>

#include "kernel/corpus.h"
#include "kernel/fixed_run.h"
#include "kernel/topic_model.h"
#include "kernel/topic_posterior.h"

namespace engine {

class Inferencer {
 public:
  // The model's values must be positive; the window is the pair window.
  Inferencer(const kernel::TopicModel& model, kernel::InferMode mode,
             int window = fixed_run::pair_window);

  int topics() const { return posterior_.topics(); }

  // One document's K values of p(z|d) (see kernel::TopicPosterior::infer).
  void infer(const int* ws, size_t n, double* out) const { posterior_.infer(ws, n, out); }

  // Writes one text line per document of the corpus, in corpus order: K
  // values, each followed by a space, then "\n" (the layout of btm's
  // k<K>.pz_d). Documents are computed on `threads` threads; the text is the
  // same for every thread count. False when writing to `out` failed.
  bool infer_to(const kernel::Corpus& corpus, int threads, std::ostream& out) const;

 private:
  void append_block(const kernel::Corpus& corpus, size_t d0, size_t d1, std::string& text) const;

  kernel::TopicPosterior posterior_;
};

}  // namespace engine
