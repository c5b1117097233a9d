// btm-cli evaluate: topic coherence, topic diversity and the likelihood of a
// corpus's terms under a trained model, and the per-word perplexity of
// held-out documents by document completion.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "base/status.h"
#include "eval/coherence.h"

namespace btm_cli {

struct EvaluateOptions {
  std::string model_dir;
  // At least one of the corpus (ids or text) and the held-out documents
  // (ids or text) is given.
  std::string corpus;
  std::string input;  // the corpus as raw text
  std::string heldout;
  std::string heldout_input;  // the held-out documents as raw text
  std::string vocab;          // optional: show the top words, read text
  int top = eval::kCoherenceTop;
  bool top_given = false;
  std::string format = "text";
};

// The formulas, as the help states them.
extern const char kEvaluateFormulas[];

void add_evaluate_options(CLI::App& app, EvaluateOptions& o);
base::Status run_evaluate(const EvaluateOptions& o);

// The corpus and the held-out documents as named on the command line,
// whichever of ids and text gave them.
inline const std::string& corpus_name(const EvaluateOptions& o) {
  return o.input.empty() ? o.corpus : o.input;
}
inline const std::string& heldout_name(const EvaluateOptions& o) {
  return o.heldout_input.empty() ? o.heldout : o.heldout_input;
}

}  // namespace btm_cli
