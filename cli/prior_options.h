// The options of a run's learned beta and background topic, the same in
// train and tune: --optimize-priors, --optimize-burn-in, --background and
// --background-share.
#pragma once

#include <CLI/CLI.hpp>

#include <vector>

namespace btm_cli {

struct PriorOptionRefs {
  int& optimize_priors;
  int& optimize_burn_in;
  bool& background;
  double& background_share;
};

// Adds the four options to `app`; the options, in that order. With
// `saves_model` their help says what the saved model records of them.
std::vector<CLI::Option*> add_prior_options(CLI::App& app, const PriorOptionRefs& o, bool saves_model);

}  // namespace btm_cli
