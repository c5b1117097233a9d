// btm-cli summary: what a model directory holds, in one view: the training
// settings, the seed, the corpus and its counts, the iterations asked for
// and done, the final log-likelihood per term, the tokenizer settings, the
// tool version, then each topic's p(z) and top words (topics by descending
// p(z)), as an aligned text block or one JSON object.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli/status.h"

namespace btm_cli {

struct SummaryOptions {
  std::string model_dir;
  std::string vocab;  // empty: the model's own vocabulary, else word ids
  int top = 10;
  std::string format = "text";
};

void add_summary_options(CLI::App& app, SummaryOptions& o);
Status run_summary(const SummaryOptions& o);

}  // namespace btm_cli
