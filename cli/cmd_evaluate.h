// btm-cli evaluate: topic coherence, topic diversity and the likelihood of a
// corpus's terms under a trained model, and the per-word perplexity of
// held-out documents by document completion.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "base/status.h"

namespace btm_cli {

struct EvaluateOptions {
  std::string model_dir;
  std::string corpus;  // at least one of corpus and heldout is given
  std::string heldout;
  std::string vocab;  // optional: show the top words
  int top = 10;
  std::string format = "text";
};

// The formulas, as the help states them.
extern const char kEvaluateFormulas[];

void add_evaluate_options(CLI::App& app, EvaluateOptions& o);
base::Status run_evaluate(const EvaluateOptions& o);

}  // namespace btm_cli
