// The documents of a corpus that represent each topic, for topics --docs
// and report: p(z|d) of every document as infer computes it, the n best
// per topic by the rule of eval/top_docs.h kept as the corpus streams by
// (the K·D values need not fit in memory), and their lines of raw text
// read in a second pass.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "base/status.h"
#include "cli/doc_source.h"
#include "cli/topic_table.h"
#include "eval/top_docs.h"
#include "kernel/topic_posterior.h"
#include "store/corpus_reader.h"

namespace btm_cli {

// --min-words N of topics --docs and report: the known words a document
// needs to rank before the shorter ones (eval::DocOrder).
inline CLI::Option* add_min_words_option(CLI::App& app, int& min_words) {
  return app
      .add_option("--min-words", min_words,
                  "known words (of the model's vocabulary) a document needs to be listed before all "
                  "shorter ones; shorter documents are listed only when a topic has too few longer "
                  "ones (1: by p(z|d) alone)")
      ->capture_default_str()
      ->type_name("N")
      ->check(CLI::Range(1, 1000000));
}

struct RankedDocs {
  std::vector<std::vector<TopicDoc>> lists;  // per topic id
  long long docs = 0;                        // lines of the corpus
  std::string corpus_name;                   // as messages name it
};

// Streams the opened documents of `source` and returns the n best
// documents of each topic k by `order` in out.lists[k]. Documents without
// a known word (empty lines) are left out. With keep_ids, each TopicDoc
// carries its word ids.
base::Status rank_docs(const kernel::TopicPosterior& posterior, DocSource& source, size_t n,
                       const eval::DocOrder& order, bool keep_ids, RankedDocs& out);

// Fills in the text of every listed document from the raw text at
// `texts_path`, whose line i is the text of corpus line i: a file of
// another number of lines than the corpus is a data error naming both
// files and both counts.
base::Status attach_texts(const std::string& texts_path, RankedDocs& ranked);

}  // namespace btm_cli
