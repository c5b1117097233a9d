// Choosing the number of topics: a held-out share of the documents is set
// aside (the same documents for every K, chosen by the seed), a model of
// each K is fitted on the rest with the same settings and seed, and each is
// scored by
//   heldout_perplexity  held-out perplexity per word of the set-aside
//                       documents by document completion (heldout_perplexity)
//   npmi                mean NPMI coherence of the topics' top 10 words over
//                       the training documents (coherence, as evaluate)
//   diversity           distinct words among all topics' top 25, divided by
//                       their number (as evaluate)
//   seconds             the fit's wall-clock time
// With restarts R > 1, each K is fitted R times (the seed, then seeds drawn
// from it) and the
// chain of the highest log-likelihood per term of its training documents
// is scored: one Gibbs chain can settle with two true topics in one topic
// and another split in two, which the training likelihood shows (the
// held-out documents play no part in the choice).
// The pick: the smallest K whose held-out perplexity is within 1% of the
// lowest. More topics than that predict the held-out words hardly better
// and only split topics; the perplexity of a model of too few topics is
// clearly higher. btm-cli tune and Python's btm.tune run this; a report can
// draw its curve.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "api/documents.h"
#include "api/model.h"
#include "api/settings.h"
#include "base/status.h"

namespace btm {

// The share of the documents held out when none is given.
constexpr double kDefaultHeldoutShare = 0.1;
// A K is as good as the best when its held-out perplexity is at most this
// share above the lowest.
constexpr double kTuneTolerance = 0.01;

struct TuneSettings {
  std::vector<int> topics;  // the K to try, each once, in the order given
  double heldout_share = kDefaultHeldoutShare;
  int restarts = 1;  // chains per K, the best by training log-likelihood scored
  // The fit of every K (n_topics is each K in turn). Its seed chooses the
  // held-out documents and seeds every fit; none: one is drawn.
  FitSettings fit;
  VocabularySettings vocab;  // for text and tokens
};

struct TuneRow {
  int topics = 0;
  double heldout_perplexity = 0;
  double npmi = 0;  // NaN when no topic has a value
  double diversity = 0;
  double seconds = 0;  // of all its chains
};

struct TuneResult {
  std::vector<TuneRow> rows;  // in the order of TuneSettings::topics
  size_t pick = 0;            // the row picked
  std::string reason;         // why, one sentence
  uint32_t seed = 0;
  long long train_docs = 0, heldout_docs = 0;
};

// Which of `n` documents are held out: round(share * n) of them (at least
// one, and one fewer than n at most), chosen by `seed` alone.
std::vector<bool> heldout_split(size_t n, double share, uint32_t seed);

// The row the pick rule picks from rows of distinct K, and why.
size_t pick_topics(const std::vector<TuneRow>& rows, std::string& reason);

// A tune result read from the file at `path` (- for standard input) that
// btm-cli tune --format json wrote: its rows, pick and reason (seed and
// the document counts are left 0); a fault is a data error naming the file.
// The report draws it (Model::report).
base::Status read_tune(const std::string& path, TuneResult& out);

// Fits and scores every K of `s` on `docs` (heldout_split of the seed); `each` (if set) is called with
// every row as it is done. Usage errors name the setting (topics,
// heldout_share or a fit's).
base::Status tune(const Documents& docs, const TuneSettings& s, TuneResult& out,
                  const std::function<void(const TuneRow&)>& each = {}, const FitControl& control = {});

}  // namespace btm
