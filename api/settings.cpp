/*
 * Checks the settings of a fit and of a vocabulary before any work starts, and resolves the thread
 * count. Each validate() returns at the first setting out of range, so a caller sees one usage
 * error at a time, in the order of the checks. The fit's check calls validate_threads(), which
 * also stands alone for callers that have only a thread count.
 */
#include "api/settings.h"

#include <climits>
#include <cmath>

#include "base/thread_count.h"
#include "engine/sampler_kind.h"
#include "engine/trainer.h"
#include "text/unicode_tokenizer.h"
#include "text/vocab_builder.h"
#include "text/word_splitter.h"

namespace btm {

base::Status validate(const FitSettings& s) {
  using base::Status;
  if (s.n_topics < 1) return Status::usage("n_topics must be 1 or more, not " + std::to_string(s.n_topics));
  // The negated comparison also rejects NaN, for which every ordered comparison is false. The
  // product is tested because it can overflow when alpha alone does not: 1e307 is finite, but
  // times 100 topics it is infinite.
  if (!(s.alpha > 0) || !std::isfinite(s.alpha * s.n_topics))
    return Status::usage("alpha must be a positive finite number (and alpha * n_topics finite)");
  if (!(s.beta > 0) || !std::isfinite(s.beta))
    return Status::usage("beta must be a positive finite number");
  if (s.window < 2) return Status::usage("window must be 2 or more, not " + std::to_string(s.window));
  if (s.n_iter < 0) return Status::usage("n_iter must be 0 or more, not " + std::to_string(s.n_iter));
  // The upper bound is the largest uint32_t; a larger seed would lose its high bits when narrowed
  // to 32.
  if (s.seed && (*s.seed < 0 || *s.seed > 4294967295LL))
    return Status::usage("seed must be None or an integer from 0 to 4294967295");
  Status st = validate_threads(s.n_threads);
  if (!st.is_ok()) return st;
  engine::Sampler sampler;
  // Parsing serves only as the test of the name; the parsed value is dropped.
  if (!engine::parse_sampler(s.sampler, sampler))
    return Status::usage("sampler must be \"exact\" or \"mh\", not \"" + s.sampler + "\"");
  if (s.mh_steps < 1) return Status::usage("mh_steps must be 1 or more, not " + std::to_string(s.mh_steps));
  if (s.vocab_size && *s.vocab_size < 1) return Status::usage("vocab_size must be 1 or more");
  if (s.optimize_priors < 0)
    return Status::usage("optimize_priors must be 0 (off) or more, not " +
                         std::to_string(s.optimize_priors));
  if (s.optimize_burn_in < 0)
    return Status::usage("optimize_burn_in must be 0 or more, not " + std::to_string(s.optimize_burn_in));
  if (s.background && s.n_topics < 2)
    return Status::usage("background needs n_topics 2 or more: one background topic and the others");
  // Checked even when background is off, so a bad share is reported either way. NaN fails both
  // comparisons and is refused.
  if (!(s.background_share > 0 && s.background_share < 1))
    return Status::usage("background_share must be between 0 and 1 (both excluded), not " +
                         std::to_string(s.background_share));
  return Status::ok();
}

base::Status validate_threads(int n_threads) {
  if (n_threads >= 0 && n_threads <= base::kMaxThreads) return base::Status::ok();
  return base::Status::usage("n_threads must be 0 (every CPU available) to " +
                             std::to_string(base::kMaxThreads) + ", not " + std::to_string(n_threads));
}

base::Status validate(const VocabularySettings& s) {
  using base::Status;
  if (s.min_length < 1) return Status::usage("min_length must be 1 or more");
  if (s.min_count < 1) return Status::usage("min_count must be 1 or more");
  if (s.min_df < 1) return Status::usage("min_df must be 1 or more");
  // The setting is a long long, but values beyond the range of int are refused.
  if (s.max_vocab < 0 || s.max_vocab > INT_MAX)
    return Status::usage("max_vocab must be 0 (no limit) or more");
  if (!text::WordSplitter::has_rule(s.tokenizer))
    return Status::usage("tokenizer must be a rule this build has: " + text::WordSplitter::rule_list() +
                         ", not " + std::to_string(s.tokenizer));
  // Both flags default to true, which is what rule 1 does anyway, so only an attempt to turn one
  // off is an error here.
  if (s.tokenizer == text::Tokenizer::kRuleVersion && (!s.numbers || !s.emoji))
    return Status::usage(
        "numbers and emoji are settings of tokenizer rule 2; rule 1 keeps numbers and emoji");
  if (s.phrase_words < 2 || s.phrase_words > 3) return Status::usage("phrase_words must be 2 or 3");
  if (s.phrase_min_count < 1) return Status::usage("phrase_min_count must be 1 or more");
  if (!(s.phrase_threshold >= -1 && s.phrase_threshold <= 1))
    return Status::usage("phrase_threshold must lie in -1..1 (a normalised PMI)");
  // The parsed limit is discarded: the call is made for its status, and the text itself stays in
  // the settings.
  text::DocLimit limit;
  return text::parse_max_df(s.max_df, limit, "max_df");
}

bool keeps_emoji(const VocabularySettings& s) {
  return s.tokenizer == text::UnicodeTokenizer::kRuleVersion && s.emoji;
}

// Only 0 is translated. A negative count would come back unchanged, so validate_threads() belongs
// before this.
int thread_count(int n_threads) { return n_threads == 0 ? base::default_threads() : n_threads; }

}  // namespace btm
