// btm-cli topics: each topic's p(z) and its top words with p(w|z), topics by
// descending p(z), as an aligned table, TSV or JSON on standard output.
// With --docs N --corpus C, each topic also lists the N documents of C that
// represent it best (eval/top_docs.h: by p(z|d), documents of fewer than
// --min-words known words after the others), by line number, as word ids or
// (--texts) raw text.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "base/status.h"
#include "eval/top_docs.h"

namespace btm_cli {

struct TopicsOptions {
  std::string model_dir;
  std::string vocab;
  int top = 10;
  std::string format = "text";
  int docs = 0;                            // documents listed per topic; 0: none
  std::string corpus;                      // the documents to rank (word ids)
  std::string input;                       // or their raw text, read through the model's vocabulary
  std::string texts;                       // their raw text, line for line; empty: show ids
  std::string mode;                        // inference mode; empty: sum_b
  int min_words = eval::kDefaultMinWords;  // shorter documents rank after the others
  bool min_words_given = false;
};

void add_topics_options(CLI::App& app, TopicsOptions& o);
base::Status run_topics(const TopicsOptions& o);

}  // namespace btm_cli
