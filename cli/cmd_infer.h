// btm-cli infer: p(z|d) of every document of a corpus under a trained model,
// one row per corpus line: a corpus of word ids, or raw text read with the
// model's tokenizer and vocabulary. Rows are K values (matrix) or the top
// topics of each document (tsv, jsonl; see doc_topics.h).
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "base/status.h"
#include "base/thread_count.h"
#include "engine/inferencer.h"

namespace btm_cli {

struct InferOptions {
  std::string model_dir;
  std::string corpus;  // word ids; empty when --input is given
  std::string input;   // raw text; empty when --corpus is given
  std::string vocab;   // vocabulary of a model saved without one
  std::string format = "matrix";
  int top_topics = 0;  // 0: not given (3 for tsv and jsonl)
  bool quiet = false;
  std::string mode = kernel::infer_mode_name(engine::kDefaultInferMode);
  std::string output;  // empty: DIR/k<K>.pz_d; "-": standard output
  int threads = base::default_threads();
};

void add_infer_options(CLI::App& app, InferOptions& o);
base::Status run_infer(const InferOptions& o);

}  // namespace btm_cli
