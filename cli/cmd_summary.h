// btm-cli summary: what a model directory holds, in one view: the training
// settings, the seed, the corpus and its counts, the iterations asked for
// and done, the final log-likelihood per term, the tokenizer settings, the
// tool version, then each topic's p(z) and top words (topics by descending
// p(z)), as an aligned text block or one JSON object.
//
// text:  seed                     42
//        corpus                   /data/sample.ids
//          documents              5000
//        ...
//        (an empty line, then the table of btm-cli topics)
// json:  {"topics": 20, "vocab_size": 259, "seed": 42, ..., "log_likelihood_per_term": null,
//         "tokenizer": {...} or null, "words": "vocabulary" or "ids",
//         "topic_table": [{"topic": 3, "p_z": 0.13, "words": [{"word": "harvest", "p": 0.12}, ...]}]}
//        with the names of model.json for what it records.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "base/status.h"

namespace btm_cli {

struct SummaryOptions {
  std::string model_dir;
  std::string vocab;  // empty: the model's own vocabulary, else word ids
  int top = 10;
  std::string format = "text";
};

void add_summary_options(CLI::App& app, SummaryOptions& o);
base::Status run_summary(const SummaryOptions& o);

}  // namespace btm_cli
