// btm-cli index: raw text, one document per line, into a corpus of word ids
// and a vocabulary. Output line i always belongs to input line i.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "api/settings.h"
#include "base/status.h"

namespace btm_cli {

struct IndexOptions {
  std::string input;      // text, one document per line; "-": standard input
  std::string corpus;     // word ids out; "-": standard output
  std::string vocab_out;  // vocabulary to build and write
  std::string vocab;      // vocabulary to read and apply instead
  int min_length = btm::VocabularySettings().min_length;  // shortest token kept, in characters
  long long min_count = btm::VocabularySettings().min_count;
  long long max_vocab = btm::VocabularySettings().max_vocab;  // 0: no limit
  long long min_df = btm::VocabularySettings().min_df;        // documents
  std::string max_df;     // a count or a share in (0, 1]; empty: no limit
  std::string stopwords;  // a file of stop words added to the built-in list
  bool no_default_stopwords = false;
  bool print_stopwords = false;
  bool quiet = false;
};

void add_index_options(CLI::App& app, IndexOptions& o);
base::Status run_index(const IndexOptions& o);

}  // namespace btm_cli
