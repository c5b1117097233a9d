#include "api/run_meta.h"

#include "base/version.h"

namespace btm {

store::ModelMeta run_meta(const engine::TrainConfig& cfg, uint32_t seed, int iterations, int save_every,
                          long long documents, long long tokens, uint64_t terms) {
  store::ModelMeta m;
  m.topics = cfg.K;
  m.vocab_size = cfg.W;
  m.alpha = cfg.alpha;
  m.beta = cfg.beta;
  m.iterations = iterations;
  m.save_every = save_every;
  m.window = cfg.window;
  m.seed = seed;
  m.threads = cfg.threads;
  m.sampler = cfg.sampler;
  m.mh_steps = cfg.sampler == engine::Sampler::mh ? cfg.mh_steps : 0;
  m.documents = documents;
  m.tokens = tokens;
  m.terms = terms;
  m.tool_version = base::kToolVersion;
  return m;
}

}  // namespace btm
