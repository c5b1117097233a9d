// The options that name a trained model, the same in every subcommand that
// reads one: --model-dir and --vocab, and the model's vocabulary with the
// advice that names them.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

#include "base/status.h"
#include "store/model_files.h"
#include "store/model_meta.h"
#include "text/corpus_source.h"
#include "text/model_vocab.h"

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

// text::model_vocabulary with the advice of --vocab.
inline base::Status model_vocabulary_for(const std::string& dir, const store::ModelMeta& meta,
                                         const std::string& vocab, text::Vocabulary& out) {
  text::VocabFault fault;
  const base::Status st = text::model_vocabulary(dir, meta, vocab, out, &fault);
  if (fault == text::VocabFault::none_saved)
    return base::Status::usage("the model in " + dir +
                               " holds no vocabulary (it was trained without --vocab); give --vocab FILE");
  if (fault == text::VocabFault::disagrees)
    return base::Status::data(st.message() + "; leave --vocab out to use the model's own " +
                              store::model_file_name(store::ModelFile::vocab, meta.topics));
  return st;
}

// Refuses ids read from `corpus` (of digest `digest`) that index made with
// another vocabulary than the model's: its own, or `vocab` when given. A
// model without a vocabulary, and ids without index's record, take any ids.
inline base::Status check_ids_for_model(const std::string& dir, const store::ModelMeta& meta,
                                        const std::string& vocab, const std::string& corpus,
                                        uint64_t digest) {
  if (vocab.empty() && !meta.extra(store::kVocabRole)) return base::Status::ok();
  const std::string name = vocab.empty()
                               ? "the model's " +
                                     store::model_file_path(dir, store::ModelFile::vocab, meta.topics)
                               : vocab;
  return text::check_corpus_source(
      corpus, digest, [&](text::Vocabulary& v) { return model_vocabulary_for(dir, meta, vocab, v); }, name);
}

// Whether ids at `corpus` may be of another vocabulary than the model's
// (see text::corpus_source_names_other_words); false for a model without
// one.
inline base::Status ids_may_be_of_other_words(const std::string& dir, const store::ModelMeta& meta,
                                              const std::string& corpus, bool& other) {
  other = false;
  if (!meta.extra(store::kVocabRole)) return base::Status::ok();
  return text::corpus_source_names_other_words(
      corpus, [&](text::Vocabulary& v) { return model_vocabulary_for(dir, meta, "", v); }, other);
}

}  // namespace btm_cli
