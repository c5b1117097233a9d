/*
 * Computes p(z|d) for a corpus, either as text in corpus order or as a dense matrix. For text,
 * work goes in rounds: each job formats one block of documents into its own string, and after the
 * jobs the calling thread writes the strings in job order, so the thread count does not show in
 * the output. For the matrix, each job writes its own rows of the caller's array directly.
 */
#include "engine/inferencer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/num_text.h"
#include "kernel/share.h"
#include "kernel/thread_pool.h"

namespace engine {

Inferencer::Inferencer(const kernel::TopicModel& model, kernel::InferMode mode, int window)
    : posterior_(model, mode, window), mode_(mode), pz_(model.pz) {}

// The posterior takes over rows.pw alone: rows.pz is still there after.
Inferencer::Inferencer(kernel::WordRows rows, kernel::InferMode mode, int window)
    : posterior_(std::move(rows), mode, window), mode_(mode), pz_(rows.pz) {}

void Inferencer::append_matrix_row(const DocPosterior& doc, std::string& text) {
  num_text::append_doubles(text, doc.pz_d, doc.topics, ' ');
  text.push_back('\n');
}

void Inferencer::append_block(const kernel::Corpus& corpus, size_t d0, size_t d1,
                              const DocFormatter& format, std::string& text) const {
  const int K = topics();
  // One buffer serves the whole block, so a formatter must use the values before it returns: the
  // next document overwrites them.
  std::vector<double> pz_d(K);
  for (size_t d = d0; d < d1; ++d) {
    infer(corpus.doc_begin(d), corpus.doc_size(d), pz_d.data());
    format(DocPosterior{d, corpus.doc_size(d), pz_d.data(), K}, text);
  }
}

bool Inferencer::infer_to(const kernel::Corpus& corpus, int threads, std::ostream& out) const {
  return infer_to(corpus, threads, append_matrix_row, out);
}

bool Inferencer::infer_to(const kernel::Corpus& corpus, int threads, const DocFormatter& format,
                          std::ostream& out) const {
  threads = std::max(1, threads);
  const size_t block = 2048;
  std::vector<std::string> texts(threads);
  std::unique_ptr<kernel::ThreadPool> pool(threads > 1 ? new kernel::ThreadPool(threads) : nullptr);
  for (size_t start = 0; start < corpus.docs() && out; start += block * threads) {
    auto job = [&](int t) {
      // With 3 threads and 5000 documents, the jobs take 0-2048, 2048-4096 and 4096-5000; with
      // 3000 documents the last gets an empty range, d0 = d1 = 3000.
      size_t d0 = std::min(corpus.docs(), start + t * block);
      size_t d1 = std::min(corpus.docs(), d0 + block);
      // Without this, a job with an empty range would leave its previous round's text to be
      // written again.
      texts[t].clear();
      append_block(corpus, d0, d1, format, texts[t]);
    };
    if (pool) pool->run(job);
    else job(0);
    for (const std::string& s : texts) out << s;
  }
  out.flush();
  return static_cast<bool>(out);
}

void Inferencer::infer_all(const kernel::Corpus& corpus, int threads, double* out) const {
  const size_t n = corpus.docs(), K = static_cast<size_t>(topics());
  // A thread for every 64 documents at most: fewer are not worth starting.
  const size_t parts = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(std::max(1, threads)),
                                                            n / 64 + 1));
  // For 200 documents and 8 threads, parts is min(8, 200 / 64 + 1) = 4.
  auto job = [&](int i) {
    const size_t end = kernel::share_begin(n, static_cast<size_t>(i) + 1, parts);
    for (size_t d = kernel::share_begin(n, static_cast<size_t>(i), parts); d < end; ++d)
      infer(corpus.doc_begin(d), corpus.doc_size(d), out + d * K);
  };
  if (parts == 1) {
    job(0);
    return;
  }
  kernel::ThreadPool pool(static_cast<int>(parts));
  pool.run(job);
}

}  // namespace engine
