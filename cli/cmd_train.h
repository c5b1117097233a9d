// btm-cli train: estimates a model from a corpus of word ids by collapsed
// Gibbs sampling and writes DIR/k<K>.pz, DIR/k<K>.pw_z (or, for a large
// model, the binary DIR/k<K>.counts) and DIR/model.json.
// With one thread and the same seed and configuration the model files are
// byte-identical to those of the btm program.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "api/settings.h"
#include "base/status.h"
#include "base/thread_count.h"
#include "engine/sampler_kind.h"
#include "engine/trainer.h"
#include "kernel/fixed_run.h"

namespace btm_cli {

struct TrainOptions {
  std::string corpus;
  std::string model_dir;
  std::string vocab;  // optional; fixes the vocabulary size
  int topics = btm::FitSettings().n_topics;
  int vocab_size = 0;  // 0: from --vocab, else the largest id plus one
  double alpha = btm::FitSettings().alpha;
  double beta = btm::FitSettings().beta;
  int iterations = btm::FitSettings().n_iter;
  bool iterations_given = false;
  int save_every = fixed_run::save_step;
  int window = btm::FitSettings().window;
  long long seed = -1;  // -1: a random seed
  int threads = base::default_threads();
  int loglik_every = 0;  // 0: never
  bool quiet = false;
  bool save_state = false;
  std::string resume;  // the model directory of a run to continue
  std::string sampler = engine::sampler_name(engine::Sampler::exact);  // the name of an engine::Sampler
  int mh_steps = btm::FitSettings().mh_steps;
  int optimize_priors = btm::FitSettings().optimize_priors;  // 0: beta stays as given
  int optimize_burn_in = btm::FitSettings().optimize_burn_in;
  bool background = btm::FitSettings().background;
  double background_share = btm::FitSettings().background_share;
  // How p(w|z) is saved: "auto", "text" or "binary" (store/model_format.h);
  // empty: auto, or with --resume the form of the saved run.
  std::string model_format;
};

void add_train_options(CLI::App& app, TrainOptions& o);
base::Status run_train(const TrainOptions& o);

}  // namespace btm_cli
