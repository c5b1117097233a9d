/*
 * Compares numbers of topics by fitting models on one part of the documents and scoring them on
 * the rest. tune() checks its input, splits the documents once, keeps the best of several chains
 * for each K and hands the finished rows to pick_topics(), which chooses one and words the reason.
 * Every K sees the same split and the same restart seeds, so the rows differ by K and not by the
 * draw. read_tune() rebuilds the same kind of result from a stored curve.
 */
#include "api/tune.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>

#include "eval/coherence.h"
#include "kernel/mix_random.h"
#include "report/tune_curve.h"

namespace btm {

using base::Status;

// Marks the held-out documents with true. The count is rounded and then clamped so that both sides
// get at least one document: for n = 10, a share of 0.25 gives 3, 0.01 gives 0 raised to 1, and
// 0.99 gives 10 lowered to 9. With fewer than two documents nothing is held out.
std::vector<bool> heldout_split(size_t n, double share, uint32_t seed) {
  std::vector<bool> out(n, false);
  if (n < 2) return out;
  size_t h = static_cast<size_t>(std::llround(share * static_cast<double>(n)));
  h = std::min(std::max<size_t>(h, 1), n - 1);
  // A partial Fisher-Yates shuffle on the 64-bit Mersenne Twister, whose
  // output the standard fixes: the same documents on every platform.
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::mt19937_64 gen(seed);
  for (size_t i = 0; i < h; ++i) {
    // j is drawn from i to n - 1, so a document already picked cannot come up again, and h <= n -
    // 1 keeps the divisor above zero. The plain remainder matters: the results of
    // std::uniform_int_distribution may differ between standard libraries.
    const size_t j = i + static_cast<size_t>(gen() % (n - i));
    std::swap(order[i], order[j]);
    out[order[i]] = true;
  }
  return out;
}

namespace {

std::string number(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// The documents of `docs` where `take` is `want`, in their order.
Documents subset(const Documents& docs, const std::vector<bool>& take, bool want) {
  Documents out;
  out.kind = docs.kind;
  for (size_t d = 0; d < docs.size(); ++d) {
    if (take[d] != want) continue;
    if (docs.kind == Documents::Kind::text) out.texts.push_back(docs.texts[d]);
    else if (docs.kind == Documents::Kind::tokens) out.tokens.push_back(docs.tokens[d]);
    else out.ids.push_back(docs.ids[d]);
  }
  return out;
}

// The mean of the values that are not NaN; NaN for none.
double mean_of_values(const std::vector<double>& v) {
  double sum = 0;
  int n = 0;
  for (double x : v)
    if (!std::isnan(x)) sum += x, ++n;
  return n ? sum / n : std::nan("");
}

// The empty list is refused first because topics.front() is read further down. Duplicates are
// refused as well, so K identifies a row.
Status check(const Documents& docs, const TuneSettings& s) {
  if (s.topics.empty()) return Status::usage("topics holds no number of topics");
  std::set<int> seen;
  for (int k : s.topics) {
    if (k < 1) return Status::usage("topics must each be 1 or more, not " + std::to_string(k));
    if (!seen.insert(k).second) return Status::usage("topics names " + std::to_string(k) + " twice");
  }
  if (!(s.heldout_share > 0 && s.heldout_share < 1))
    return Status::usage("heldout_share must lie between 0 and 1 (both excluded), not " +
                         number("%g", s.heldout_share));
  if (s.restarts < 1) return Status::usage("restarts must be 1 or more, not " + std::to_string(s.restarts));
  if (docs.size() < 2)
    return Status::usage("docs must hold two documents or more: some to train, some held out");
  // The value of n_topics in s.fit is never used: tune() replaces it with each K, so the check
  // puts a listed K in its place too.
  FitSettings first = s.fit;
  first.n_topics = s.topics.front();
  Status st = validate(first);
  if (st.is_ok()) st = validate(s.vocab);
  return st;
}

}  // namespace

// Takes the smallest K whose perplexity is within the tolerance of the lowest; rows must not be
// empty. If the tolerance were 0.01, with K=10 at 830, K=20 at 805 and K=50 at 800, the limit
// would be 808 and K=20 would win. The rows may come in any order of K.
size_t pick_topics(const std::vector<TuneRow>& rows, std::string& reason) {
  size_t best = 0;
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i].heldout_perplexity < rows[best].heldout_perplexity) best = i;
  const double limit = rows[best].heldout_perplexity * (1 + kTuneTolerance);
  size_t pick = best;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].heldout_perplexity <= limit && rows[i].topics < rows[pick].topics) pick = i;
  const std::string within = number("%g", 100 * kTuneTolerance) + "%";
  if (pick == best)
    reason = "K=" + std::to_string(rows[pick].topics) + " has the lowest held-out perplexity (" +
             number("%.4g", rows[best].heldout_perplexity) + ") and no smaller K comes within " + within +
             " of it";
  else
    reason = "K=" + std::to_string(rows[pick].topics) + " is the smallest K whose held-out perplexity (" +
             number("%.4g", rows[pick].heldout_perplexity) + ") is within " + within + " of the lowest (" +
             number("%.4g", rows[best].heldout_perplexity) + ", K=" + std::to_string(rows[best].topics) +
             "); more topics hardly predict the held-out words better";
  return pick;
}

namespace {

// The result of the curve read: its pick as the index of its row.
void from_curve(const report::TuneCurve& c, TuneResult& out) {
  out = TuneResult();
  for (const report::TunePoint& p : c.points) {
    // Read before the push, the size is the index this point's row is about to get.
    if (p.topics == c.pick) out.pick = out.rows.size();
    out.rows.push_back({p.topics, p.heldout_perplexity, p.npmi, p.diversity, p.seconds});
  }
  out.reason = c.reason;
}

}  // namespace

Status read_tune(const std::string& path, TuneResult& out) {
  report::TuneCurve c;
  Status st = report::read_tune_curve(path, c);
  // A failed read leaves out as it was.
  if (st.is_ok()) from_curve(c, out);
  return st;
}

Status tune(const Documents& docs, const TuneSettings& s, TuneResult& out,
            const std::function<void(const TuneRow&)>& each, const FitControl& control) {
  Status st = check(docs, s);
  if (!st.is_ok()) return st;
  TuneResult r;
  // Drawn once when none is given and kept in the result, so that the split and every chain derive
  // from one number that can be used again.
  r.seed = s.fit.seed ? static_cast<uint32_t>(*s.fit.seed) : static_cast<uint32_t>(std::random_device()());
  const std::vector<bool> held = heldout_split(docs.size(), s.heldout_share, r.seed);
  const Documents train = subset(docs, held, false), heldout = subset(docs, held, true);
  r.train_docs = static_cast<long long>(train.size());
  r.heldout_docs = static_cast<long long>(heldout.size());
  for (int k : s.topics) {
    TuneRow row;
    row.topics = k;
    Model model;
    // Only a placeholder: the first chain is taken whatever its value, so a negative
    // log-likelihood is no obstacle.
    double best = 0;
    // The first chain takes the seed itself (a run of btm-cli train --seed);
    // the others seeds from SplitMix64 of it: the sampler's generator gives
    // alike first draws for adjacent seeds, and so alike chains.
    kernel::MixRandom restart_seeds(r.seed);
    for (int restart = 0; restart < s.restarts; ++restart) {
      FitSettings f = s.fit;
      f.n_topics = k;
      // The mask keeps the low 32 bits, which is the range that validate() accepts for a seed.
      f.seed = restart == 0 ? r.seed : restart_seeds.next() & 0xffffffffULL;
      f.track_likelihood = false;
      Model chain;
      const auto start = std::chrono::steady_clock::now();
      st = Model::fit(train, f, s.vocab, chain, control);
      if (!st.is_ok()) return st;
      // Sums the fitting time of all restarts for this K; the scoring below is not included.
      row.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // back() needs at least one value, so the fit has to leave a log-likelihood even with
      // tracking off.
      const double ll = chain.log_likelihood().back();
      // Chains compete on their own log-likelihood, so the held-out documents play no part in
      // choosing among restarts.
      if (restart == 0 || ll > best) {
        best = ll;
        model = std::move(chain);
      }
    }
    st = model.heldout_perplexity(heldout, row.heldout_perplexity);
    // NaN has to stop here: comparisons with it are false, so in pick_topics() a NaN in the first
    // row would stay the best.
    if (st.is_ok() && std::isnan(row.heldout_perplexity))
      st = Status::usage(
          "the held-out documents hold no word to score (none has two known words): "
          "raise heldout_share");
    std::vector<double> npmi;
    if (st.is_ok()) st = model.coherence(train, "npmi", eval::kCoherenceTop, npmi);
    std::vector<std::vector<int>> top;
    if (st.is_ok()) st = model.top_word_ids(eval::kDiversityTop, top);
    if (!st.is_ok()) return st;
    row.npmi = mean_of_values(npmi);
    row.diversity = eval::diversity(top);
    r.rows.push_back(row);
    // Called as soon as a K is scored, so a caller may have seen rows of a run that later fails.
    if (each) each(row);
  }
  r.pick = pick_topics(r.rows, r.reason);
  // Reached only when every K succeeded; an error return leaves out untouched.
  out = std::move(r);
  return Status::ok();
}

}  // namespace btm
