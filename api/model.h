// btm::Model: a biterm topic model with three-word terms, trained by
// collapsed Gibbs sampling, in one class to include and link. It fits from
// word ids, tokens or raw text, saves and loads btm-cli's model directory
// (so a model moves freely between the API, btm-cli and Python), infers
// p(z|d), lists top words with their probabilities and scores coherence
// and perplexity. Fallible calls return a Status and leave the model as it
// was on failure.
//
//   btm::Model model;
//   btm::FitSettings s;
//   s.n_topics = 20;
//   s.seed = 42;
//   base::Status st = btm::Model::fit(btm::Documents::of_text(lines), s, {}, model);
//   if (st.is_ok()) st = model.save("model");
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/documents.h"
#include "api/settings.h"
#include "base/status.h"

namespace btm {

struct TuneResult;  // api/tune.h

// What a fit reports and how it is stopped: `progress` is called with the
// iterations done (0 once the chain is initialised, then after every
// iteration), all of them and the terms of one sweep; a fit whose `stop` turns true returns a data error
// "stopped" at the next check (within a few thousand terms).
struct FitControl {
  std::function<void(int done, int total, uint64_t terms)> progress;
  const std::atomic<bool>* stop = nullptr;
};

// Everything a model holds, exactly (the model directory's files round
// p(z) and p(w|z) to 6 digits): what pickling a Python model keeps.
struct ModelState {
  std::string meta;                              // model.json's record, without file records
  bool has_vocabulary = false;                   // false: a model of word ids
  std::vector<std::string> words;                // the vocabulary, in id order
  std::vector<long long> counts;                 // and each word's count
  std::vector<double> pz, pw_z, log_likelihood;  // as topic_prior(), topic_word(), log_likelihood()
};

// Each topic's share of the documents' mass per group of documents: the
// documents' p(z|d) (default_mode()) summed per group and normalised, documents with
// no known word not counted, groups with no counted document left out (as
// btm-cli trends writes it).
struct Trends {
  bool time = false;                // groups are time bins; else labels
  std::string bin;                  // "day", "week", "month", "year" or "label"
  std::vector<std::string> groups;  // time bins in time order (their first day), labels by first appearance
  std::vector<long long> docs;      // documents counted per group
  std::vector<double> share;        // groups.size() rows of K values
  long long skipped = 0;            // documents with no known word
};

// What a model records of the run that made it.
struct ModelInfo {
  int n_topics = 0;
  int vocab_size = 0;
  double alpha = 0, beta = 0;
  int window = 0;
  int n_iter = 0;  // iterations behind the model
  uint32_t seed = 0;
  int threads = 0;
  std::string sampler;
  int mh_steps = 0;  // mh only; 0 for exact
  // The learned beta (optimize_priors > 0), else beta; the background
  // topic's index, -1 without one.
  int optimize_priors = 0, optimize_burn_in = 0;
  double beta_learned = 0;
  int background_topic = -1;
  double background_share = 0;  // with a background topic (0 for one of whole terms only)
  long long documents = 0, tokens = 0;
  unsigned long long terms = 0;
};

class Model {
 public:
  Model();
  ~Model();
  Model(Model&&) noexcept;
  Model& operator=(Model&&) noexcept;

  // Trains on `docs`: text and tokens build a vocabulary by `vocab`'s rules
  // first, word ids are taken as they are (FitSettings::vocab_size or the
  // largest id plus one). With a seed, a fit on ids writes the files of
  // btm-cli train --seed with the same thread count, byte for byte.
  static base::Status fit(const Documents& docs, const FitSettings& fit, const VocabularySettings& vocab,
                          Model& out, const FitControl& control = {});
  // Reads a model directory written by btm-cli train or save().
  static base::Status load(const std::string& dir, Model& out);
  // Writes the model directory (k<K>.pz, k<K>.pw_z, model.json and, with a
  // vocabulary, vocab.txt) as one: a kill leaves the earlier model or this.
  // p(w|z) is saved as btm-cli train --model-format auto saves it: binary
  // (k<K>.counts in place of k<K>.pw_z) above 2^22 values (K x W), for a
  // fitted model or one loaded from the binary form; a model loaded from
  // text is saved as text.
  base::Status save(const std::string& dir) const;

  // The whole model, and a model from one: the same values, vocabulary
  // and record; a state that does not hold together is a data error.
  base::Status state(ModelState& out) const;
  static base::Status from_state(const ModelState& state, Model& out);

  bool fitted() const;
  ModelInfo info() const;
  // p(z), K values, and p(w|z), K rows of W values.
  const std::vector<double>& topic_prior() const;
  const std::vector<double>& topic_word() const;
  // The word of each id; null for a model of word ids.
  const std::vector<std::string>* vocabulary() const;
  // The training corpus's log-likelihood per term: after every iteration
  // with track_likelihood, else the final value alone (from a load: the
  // recorded one, if any).
  const std::vector<double>& log_likelihood() const;

  // p(z|d) of every document, D rows of K values (`mode`: "sum_b", "sub_w",
  // "mix" or "em"; default_mode() names the front ends' default); unknown words are dropped, and a document
  // with no term gets the values the mode gives an empty document (NaN for sum_b, sub_w and em).
  base::Status transform(const Documents& docs, const std::string& mode, int n_threads,
                         std::vector<double>& out) const;
  // The number of known words of every document: its words that the
  // model's vocabulary holds (of word ids: all). A document with none gets
  // the row p(z) from transform().
  base::Status known_words(const Documents& docs, std::vector<long long>& out) const;
  // Each topic's min(n, W) most probable word ids (equal: lower id first),
  // and the same as words (ids as text for a model of ids) with p(w|z).
  base::Status top_word_ids(int n, std::vector<std::vector<int>>& out) const;
  base::Status top_words(int n, std::vector<std::vector<std::pair<std::string, double>>>& out) const;
  // Per topic, the coherence of its `top` words over `docs` ("npmi" or
  // "umass", as btm-cli evaluate computes them); NaN where it has none.
  base::Status coherence(const Documents& docs, const std::string& measure, int top,
                         std::vector<double>& per_topic) const;
  // Each topic's min(n, D) documents that represent it, as (0-based
  // number, p(z|d) in `mode`), best first, as btm-cli topics --docs lists
  // them: documents of at least `min_words` known words by descending
  // p(z|d) (equal values: lower number first), then the shorter ones in the
  // same order; never a document without words, nor one whose value is not
  // finite. Without min_words: btm-cli's default (3).
  base::Status top_documents(const Documents& docs, int n, const std::string& mode,
                             std::vector<std::vector<std::pair<long long, double>>>& out) const;
  base::Status top_documents(const Documents& docs, int n, const std::string& mode, int min_words,
                             std::vector<std::vector<std::pair<long long, double>>>& out) const;
  // Writes btm-cli report's page to `path` (whole or not at all): the
  // topics with their `top` words and, with `docs`, the NPMI coherence of
  // their top words over them and each topic's `n_docs` top documents
  // (top_documents, default_mode(), `min_words`; without it btm-cli's default, 3),
  // shown as their text (tokens joined by spaces, ids as numbers). `name`
  // names the model on the page.
  // With `groups` (one value per document of `docs`, a date or a label),
  // the page draws each topic's share per group too (trends()). With
  // `tune` (of btm::tune or read_tune), it draws tune's scores against K
  // with the K picked; a result of no rows, of a K twice or a pick out of
  // its rows (a row index) is refused as a usage error ("tune: ...").
  base::Status report(const std::string& path, const Documents* docs, int top, int n_docs,
                      const std::string& name, const std::vector<std::string>* groups = nullptr,
                      const std::string& bin = "auto") const;
  base::Status report(const std::string& path, const Documents* docs, int top, int n_docs,
                      const std::string& name, const std::vector<std::string>* groups,
                      const std::string& bin, int min_words, const TuneResult* tune = nullptr) const;
  // Each topic's share per group of `docs`: `groups` holds one value per
  // document, dates (YYYY-MM-DD or a time stamp) binned by `bin` ("auto",
  // "day", "week", "month" or "year"), or labels; a bad value is refused
  // naming its 1-based position ("groups:5: ...").
  base::Status trends(const Documents& docs, const std::vector<std::string>& groups, const std::string& bin,
                      Trends& out) const;
  // The inference mode of btm-cli's infer, topics --docs, report and
  // trends, and of Python, when none is named: "sub_w".
  static const char* default_mode();
  // exp(-log-likelihood per term) of `docs`' terms.
  base::Status perplexity(const Documents& docs, double& out) const;
  // Held-out perplexity per word by document completion: each document's
  // even positions infer p(z|d) (sum_b), its odd positions are scored.
  // NaN when no document has two known words.
  base::Status heldout_perplexity(const Documents& docs, double& out) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace btm
