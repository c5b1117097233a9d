// btm-cli tune: chooses the number of topics. It holds out a share of the
// corpus (chosen by the seed), trains a model of each K of --topics on the
// rest with the same settings and seed, and prints per K the held-out
// perplexity per word, the NPMI coherence of the top words, the topic
// diversity and the training time, as a table or JSON, then the K it would
// pick and why (api/tune.h holds the rule).
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "api/settings.h"
#include "api/tune.h"
#include "base/status.h"
#include "base/thread_count.h"
#include "engine/sampler_kind.h"

namespace btm_cli {

struct TuneOptions {
  std::string corpus;
  std::string vocab;   // optional; fixes the vocabulary size
  int vocab_size = 0;  // 0: from --vocab, else the largest id plus one
  std::vector<int> topics;
  double heldout_share = btm::kDefaultHeldoutShare;
  int restarts = btm::TuneSettings().restarts;
  double alpha = btm::FitSettings().alpha;
  double beta = btm::FitSettings().beta;
  int iterations = btm::FitSettings().n_iter;
  int window = btm::FitSettings().window;
  long long seed = -1;  // -1: a random seed, printed
  int threads = base::default_threads();
  std::string sampler = engine::sampler_name(engine::Sampler::exact);
  int mh_steps = btm::FitSettings().mh_steps;
  int optimize_priors = btm::FitSettings().optimize_priors;
  int optimize_burn_in = btm::FitSettings().optimize_burn_in;
  bool background = btm::FitSettings().background;
  double background_share = btm::FitSettings().background_share;
  std::string format = "text";
  std::string output = "-";
  bool quiet = false;
};

void add_tune_options(CLI::App& app, TuneOptions& o);
base::Status run_tune(const TuneOptions& o);

}  // namespace btm_cli
