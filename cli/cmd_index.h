// btm-cli index: raw text, one document per line, into a corpus of word ids
// and a vocabulary. Output line i always belongs to input line i.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli/status.h"

namespace btm_cli {

struct IndexOptions {
  std::string input;      // text, one document per line; "-": standard input
  std::string corpus;     // word ids out; "-": standard output
  std::string vocab_out;  // vocabulary to build and write
  std::string vocab;      // vocabulary to read and apply instead
  int min_length = 2;     // shortest token kept, in characters
  long long min_count = 1;
  long long max_vocab = 0;  // 0: no limit
  std::string stopwords = "english";
  bool quiet = false;
};

void add_index_options(CLI::App& app, IndexOptions& o);
Status run_index(const IndexOptions& o);

}  // namespace btm_cli
