// btm-cli infer: p(z|d) of every document of a corpus under a trained model,
// one line of K values per corpus line.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli/status.h"
#include "cli/thread_count.h"
#include "kernel/fixed_run.h"

namespace btm_cli {

struct InferOptions {
  std::string model_dir;
  std::string corpus;
  std::string mode = fixed_run::infer_mode;
  std::string output;  // empty: DIR/k<K>.pz_d; "-": standard output
  int threads = hardware_threads();
};

void add_infer_options(CLI::App& app, InferOptions& o);
Status run_infer(const InferOptions& o);

}  // namespace btm_cli
