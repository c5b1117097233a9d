// The settings of a fit through the C++ API, with their defaults in one
// place, and their one validation. The names are those a caller writes
// (n_topics, min_df, ...), and every message names the setting so.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "engine/sampler_kind.h"
#include "engine/trainer.h"
#include "kernel/fixed_run.h"

namespace btm {

// Iterations when none are given: enough for the sampler to settle on most
// corpora (btm's fixed run takes 5).
constexpr int kDefaultIterations = 500;

// The model and the chain. btm-cli train's options and the Python
// estimator's parameters take their defaults from here.
struct FitSettings {
  int n_topics = fixed_run::topics;
  double alpha = fixed_run::alpha;      // prior on p(z)
  double beta = fixed_run::beta;        // prior on p(w|z)
  int window = fixed_run::pair_window;  // pair window; the triple window is always 10
  int n_iter = kDefaultIterations;
  std::optional<long long> seed;                                       // 0 .. 2^32 - 1; none: one is drawn
  int n_threads = 0;                                                   // 0: base::default_threads()
  std::string sampler = engine::sampler_name(engine::Sampler::exact);  // a name of engine::sampler_name
  int mh_steps = engine::kDefaultMhSteps;                              // mh: steps per term
  bool track_likelihood = false;  // the log-likelihood per term after every iteration
  // Learned beta (engine/prior_fit.h): refitted after every iteration from
  // optimize_burn_in on that is a multiple of optimize_priors; 0: never.
  int optimize_priors = 0;
  int optimize_burn_in = engine::kDefaultOptimizeBurnIn;
  // Topic 0 a background topic: its p(w|z) the corpus's word frequencies.
  bool background = false;
  // With background: the share of the other topics' words that come from it.
  double background_share = engine::kDefaultBackgroundShare;
  // Documents of word ids: the vocabulary size; none: the largest id plus one.
  std::optional<long long> vocab_size;
};

// How text and tokens become a vocabulary (btm-cli index's rules; its
// options and the Python fit's keywords take their defaults from here).
struct VocabularySettings {
  int min_length = 2;          // shorter tokens are dropped
  long long min_count = 1;     // occurrences
  long long min_df = 1;        // documents holding the word
  std::string max_df;          // a count ("40") or a share ("0.5") of the documents; empty: no limit
  long long max_vocab = 0;     // 0: no limit
  std::string stopwords_file;  // words left out besides the built-in list
  std::vector<std::string> stopwords;  // more words left out
  bool no_default_stopwords = false;   // only the file's and the list's
  // The tokenizer rule: 2 (Unicode: NFKC, case folding, Unicode's word
  // boundaries; text::UnicodeTokenizer) or 1 (ASCII letters and digits, the
  // first rule; text::Tokenizer), which vocabularies made before rule 2
  // keep. New vocabularies take rule 2: it reads every script.
  int tokenizer = 2;
  bool numbers = true;  // rule 2: numbers are tokens (false: dropped)
  bool emoji = true;    // rule 2: emoji are tokens, whatever min_length (false: dropped)
  // Phrases (text::PhraseFinder): pairs of adjacent words seen at least
  // phrase_min_count times whose normalised PMI is at least
  // phrase_threshold are joined with '_'; phrase_words 3 joins a third word
  // on to them in a second pass.
  bool phrases = false;
  int phrase_words = 2;
  long long phrase_min_count = 5;
  double phrase_threshold = 0.5;
};

// Whether emoji tokens stay whatever min_length: rule 2 with emoji kept.
bool keeps_emoji(const VocabularySettings& s);

// A usage error naming the first setting out of range, else ok.
base::Status validate_threads(int n_threads);
base::Status validate(const FitSettings& s);
base::Status validate(const VocabularySettings& s);

// The thread count that `n_threads` means (0: base::default_threads(), the CPUs available).
int thread_count(int n_threads);

}  // namespace btm
