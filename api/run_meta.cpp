/*
 * Copies the settings of a training run and of a vocabulary build into the records stored about
 * them. run_meta() fills its record once from the configuration and the corpus counts.
 * record_learned() later refreshes the one value that training changes, and relies on
 * optimize_priors as run_meta() set it.
 */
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
  // Zero for the other samplers, so that a configured step count is not recorded as if the run had
  // used it.
  m.mh_steps = cfg.sampler == engine::Sampler::mh ? cfg.mh_steps : 0;
  // With optimization off these three fields keep ModelMeta's defaults, and record_learned() then
  // leaves the record alone.
  if (cfg.optimize_every > 0) {
    m.optimize_priors = cfg.optimize_every;
    m.optimize_burn_in = cfg.optimize_burn_in;
    m.beta_learned = cfg.beta;  // until the trainer learns one
  }
  if (cfg.background) {
    m.background_topic = 0;
    m.background_share = cfg.background_share;
  }
  m.documents = documents;
  m.tokens = tokens;
  m.terms = terms;
  m.tool_version = base::kToolVersion;
  return m;
}

void record_learned(const engine::Trainer& trainer, store::ModelMeta& meta) {
  if (meta.optimize_priors > 0) meta.beta_learned = trainer.beta();
}

text::IndexSettings index_record(const VocabularySettings& s, size_t stopword_count,
                                 const std::string& input, long long documents,
                                 const text::Phrases& phrases) {
  text::IndexSettings r;
  r.rule_version = s.tokenizer;
  r.numbers = s.numbers;
  r.emoji = s.emoji;
  r.find_phrases = s.phrases;
  r.phrase_words = s.phrase_words;
  r.phrase_min_count = s.phrase_min_count;
  r.phrase_threshold = s.phrase_threshold;
  r.phrases = phrases;
  r.min_length = s.min_length;
  r.set_stopwords(s.no_default_stopwords, s.stopwords_file, stopword_count);
  r.min_count = s.min_count;
  r.min_df = s.min_df;
  r.max_df = s.max_df;
  r.max_vocab = s.max_vocab;
  r.input = input;
  r.documents = documents;
  return r;
}

}  // namespace btm
