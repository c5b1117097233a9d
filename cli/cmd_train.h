// btm-cli train: estimates a model from a corpus of word ids by collapsed
// Gibbs sampling and writes DIR/k<K>.pz, DIR/k<K>.pw_z and DIR/model.json.
// With one thread and the same seed and configuration the model files are
// byte-identical to those of the btm program.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "status.h"
#include "thread_count.h"

namespace btm_cli {

struct TrainOptions {
  std::string corpus;
  std::string model_dir;
  std::string vocab;        // optional; fixes the vocabulary size
  int topics = 50;
  int vocab_size = 0;       // 0: from --vocab, else the largest id plus one
  double alpha = 5;
  double beta = 0.1;
  int iterations = 5;
  int save_every = 100;
  int window = 15;
  long long seed = -1;      // -1: a random seed
  int threads = hardware_threads();
  int loglik_every = 0;     // 0: never
  bool quiet = false;
};

void add_train_options(CLI::App& app, TrainOptions& o);
Status run_train(const TrainOptions& o);

}  // namespace btm_cli
