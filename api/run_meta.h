// What model.json records of a training run, assembled in one place for
// every front end that trains (btm-cli train, btm::Model::fit).
#pragma once

#include <cstdint>

#include "engine/trainer.h"
#include "store/model_meta.h"

namespace btm {

// The run's settings (`seed` is the run's, which rank 0's trainer has),
// the corpus's counts and the tool's version. The caller adds what only it
// knows: the corpus and vocabulary paths, the iterations done, the
// log-likelihood, the ranks and the tokenizer's settings.
store::ModelMeta run_meta(const engine::TrainConfig& cfg, uint32_t seed, int iterations, int save_every,
                          long long documents, long long tokens, uint64_t terms);

}  // namespace btm
