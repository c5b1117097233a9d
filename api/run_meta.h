// What model.json records of a training run and of the rules that built its
// vocabulary, assembled in one place for every front end (btm-cli train
// and index, btm::Model::fit).
#pragma once

#include <cstdint>

#include "api/settings.h"
#include "engine/trainer.h"
#include "store/model_meta.h"
#include "text/index_settings.h"

namespace btm {

// The run's settings (`seed` is the run's, which rank 0's trainer has),
// the corpus's counts and the tool's version. The caller adds what only it
// knows: the corpus and vocabulary paths, the iterations done, the
// log-likelihood, the ranks, the tokenizer's settings and the learned
// beta (record_learned).
store::ModelMeta run_meta(const engine::TrainConfig& cfg, uint32_t seed, int iterations, int save_every,
                          long long documents, long long tokens, uint64_t terms);

// What the vocabulary's settings file and model.json record of the rules
// that built a vocabulary: `s`'s, with the stop-word list's size, the text
// read (an absolute path, "-" or empty), its documents and the phrases
// found in it.
// The trainer's learned beta into `meta`, when the run learns one: before
// every save of its model.
void record_learned(const engine::Trainer& trainer, store::ModelMeta& meta);

text::IndexSettings index_record(const VocabularySettings& s, size_t stopword_count,
                                 const std::string& input, long long documents,
                                 const text::Phrases& phrases);

}  // namespace btm
