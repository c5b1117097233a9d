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
  // --min-length, --min-count, --min-df, --max-df, --max-vocab, --stopwords
  // and --no-default-stopwords: the API's rules, with its defaults.
  btm::VocabularySettings rules;
  bool print_stopwords = false;
  bool quiet = false;
};

void add_index_options(CLI::App& app, IndexOptions& o);
base::Status run_index(const IndexOptions& o);

}  // namespace btm_cli
