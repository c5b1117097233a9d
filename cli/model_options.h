// The options that name a trained model, the same in every subcommand that
// reads one: --model-dir and --vocab.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace btm_cli {

inline CLI::Option* add_model_dir_option(CLI::App& app, std::string& dir) {
  return app.add_option("--model-dir", dir, "directory written by btm-cli train")
      ->type_name("DIR")
      ->required();
}

// `more` ends the help text's bracket, e.g. "; word ids when it has none".
inline CLI::Option* add_model_vocab_option(CLI::App& app, std::string& vocab,
                                           const std::string& more = "") {
  return app
      .add_option("--vocab", vocab,
                  "the vocabulary of the training corpus [default: the model's own, saved by train "
                  "--vocab" +
                      more + "]")
      ->type_name("FILE");
}

}  // namespace btm_cli
