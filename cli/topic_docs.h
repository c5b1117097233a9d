// The documents of a corpus that weigh most in each topic, for topics
// --docs: p(z|d) of every document as infer computes it, the n highest per
// topic kept as the corpus streams by (the K·D values need not fit in
// memory), and their lines of raw text read in a second pass.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "cli/doc_source.h"
#include "cli/topic_table.h"
#include "kernel/topic_posterior.h"
#include "store/corpus_reader.h"

namespace btm_cli {

// The n documents with the highest p(z|d) of one topic so far; equal values
// keep the lower line number. Documents must be offered in line order.
class TopDocs {
 public:
  explicit TopDocs(size_t n) : n_(n) {}
  // Whether a document with p(z|d) = p would be kept now (p must be finite).
  bool wants(double p) const { return heap_.size() < n_ || p > heap_.front().p; }
  // Keeps the document if wants(p); `ids` is shared with the other topics.
  void offer(double p, long long doc, const std::shared_ptr<const std::vector<int>>& ids);
  // The kept documents, highest p(z|d) first (equal: lower line first).
  std::vector<TopicDoc> sorted() const;

 private:
  struct Entry {
    double p;
    long long doc;
    std::shared_ptr<const std::vector<int>> ids;
  };
  // Heap order: the worst kept document on top.
  static bool better(const Entry& a, const Entry& b) { return a.p > b.p || (a.p == b.p && a.doc < b.doc); }
  size_t n_;
  std::vector<Entry> heap_;
};

struct RankedDocs {
  std::vector<std::vector<TopicDoc>> lists;  // per topic id
  long long docs = 0;                        // lines of the corpus
  std::string corpus_name;                   // as messages name it
};

// Streams the opened documents of `source` and returns the n documents
// with the highest p(z|d) of each topic k in out.lists[k]. Documents whose
// p(z|d) is not finite (empty lines) are left out. With keep_ids, each
// TopicDoc carries its word ids.
base::Status rank_docs(const kernel::TopicPosterior& posterior, DocSource& source, size_t n, bool keep_ids,
                       RankedDocs& out);

// Fills in the text of every listed document from the raw text at
// `texts_path`, whose line i is the text of corpus line i: a file of
// another number of lines than the corpus is a data error naming both
// files and both counts.
base::Status attach_texts(const std::string& texts_path, RankedDocs& ranked);

}  // namespace btm_cli
