// btm-cli topics: each topic's p(z) and its top words with p(w|z), topics by
// descending p(z), as an aligned table, TSV or JSON on standard output.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli/status.h"

namespace btm_cli {

struct TopicsOptions {
  std::string model_dir;
  std::string vocab;
  int top = 10;
  std::string format = "text";
};

void add_topics_options(CLI::App& app, TopicsOptions& o);
Status run_topics(const TopicsOptions& o);

}  // namespace btm_cli
