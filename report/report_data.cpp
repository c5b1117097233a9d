#include "report/report_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "eval/top_words.h"
#include "eval/topic_map.h"
#include "eval/word_saliency.h"
#include "report/cut_text.h"
#include "report/report_page.h"
#include "store/output_file.h"

namespace report {

using nlohmann::json;

namespace {

// A listed document's text is cut to this many characters.
const size_t kTextChars = 300;
// The relevance weight lambda that the page starts with.
const double kDefaultLambda = 0.6;

// A number that JSON can hold; null for NaN and infinities.
json number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// A probability as the page holds it: 7 significant digits, which keeps a
// page of 200 topics small and every ranking it draws as the full values.
double rounded(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", v);
  return std::strtod(buf, nullptr);
}

// The page's table of shares per group: labels cut to the kMaxLabels with
// the most documents (in their order), shares by topic id.
json trends_data(const TrendTable& t) {
  std::vector<size_t> keep(t.names.size());
  for (size_t g = 0; g < keep.size(); ++g) keep[g] = g;
  if (!t.time && keep.size() > static_cast<size_t>(kMaxLabels)) {
    std::stable_sort(keep.begin(), keep.end(), [&](size_t a, size_t b) { return t.docs[a] > t.docs[b]; });
    keep.resize(kMaxLabels);
    std::sort(keep.begin(), keep.end());
  }
  json names = json::array(), docs = json::array(), share = json::array();
  for (size_t g : keep) {
    names.push_back(t.names[g]);
    docs.push_back(t.docs[g]);
    json row = json::array();
    for (int k = 0; k < t.K; ++k) row.push_back(rounded(t.share[g * t.K + k]));
    share.push_back(std::move(row));
  }
  return {{"time", t.time},
          {"bin", t.bin},
          {"groups", std::move(names)},
          {"docs", std::move(docs)},
          {"share", std::move(share)},
          {"all_groups", t.names.size()},
          {"skipped", t.skipped}};
}

// The page's curve of tune: its points in tune's order (the page draws
// them by K), the K picked and why.
json tune_data(const TuneCurve& c) {
  json points = json::array();
  for (const TunePoint& p : c.points)
    points.push_back({{"topics", p.topics},
                      {"heldout_perplexity", number(p.heldout_perplexity)},
                      {"npmi", number(p.npmi)},
                      {"diversity", number(p.diversity)},
                      {"seconds", number(p.seconds)}});
  return {{"points", std::move(points)}, {"pick", c.pick}, {"reason", c.reason}};
}

}  // namespace

eval::CoherenceCounter coherence_counter(const kernel::TopicModel& m) {
  return eval::CoherenceCounter(eval::all_top_words(m, kCoherenceTop), m.W);
}

std::vector<std::optional<double>> topic_npmi(const eval::CoherenceCounter& counter, int topics) {
  std::vector<std::optional<double>> out;
  for (int k = 0; k < topics; ++k) out.push_back(counter.npmi(k));
  return out;
}

// Words are held once, in "words" with their p(w) in "p_w"; each topic
// names its words by their index there, most probable first.
json report_data(const kernel::TopicModel& m, const std::vector<std::string>& vocab, const Contents& c) {
  const int keep = std::max(kRelevanceWords, c.top);
  const double min_p = m.W > 0 ? 1.0 / m.W : 0;
  const std::vector<std::vector<int>> ranked = eval::all_top_words(m, keep);
  const std::vector<double> xy = eval::classical_mds(eval::js_distances(m), m.K, 2);
  const std::vector<double> pw = eval::word_probabilities(m);
  std::unordered_map<int, size_t> index;  // word id -> index into "words"
  json words = json::array(), p_w = json::array();
  auto word_index = [&](int w) {
    auto it = index.emplace(w, words.size());
    if (it.second) {
      words.push_back(vocab[w]);
      p_w.push_back(rounded(pw[w]));
    }
    return it.first->second;
  };
  json topics = json::array();
  for (int k : eval::topics_by_weight(m)) {
    json t = {{"topic", k}, {"p_z", m.pz[k]}, {"x", number(xy[2 * k])}, {"y", number(xy[2 * k + 1])}};
    json ws = json::array(), ps = json::array();
    for (size_t i = 0; i < ranked[k].size(); ++i) {
      const int w = ranked[k][i];
      if (static_cast<int>(i) >= c.top && m.pw(k, w) < min_p) break;
      ws.push_back(word_index(w));
      ps.push_back(rounded(m.pw(k, w)));
    }
    t["words"] = std::move(ws);
    t["p"] = std::move(ps);
    if (c.background_topic == k) t["background"] = true;
    if (c.npmi) {
      const std::optional<double>& v = (*c.npmi)[k];
      t["npmi"] = v ? number(*v) : json(nullptr);
    }
    if (c.docs) {
      json docs = json::array();
      for (const Doc& d : (*c.docs)[k])
        docs.push_back({{"doc", d.doc}, {"p", d.p}, {"text", cut_text(d.text, kTextChars)}});
      t["docs"] = std::move(docs);
    }
    topics.push_back(std::move(t));
  }
  // The overview: the most salient words, each with its topics by p(z|w).
  const std::vector<double> saliency = eval::word_saliency(m, pw);
  json salient = json::array();
  for (int w : eval::top_ids(saliency.data(), m.W, c.top)) {
    json z = json::array();
    const std::vector<double> q = eval::topics_of_word(m, w, pw[w]);
    for (int k = 0; k < m.K; ++k)
      if (q[k] >= kWordTopicMin) z.push_back({k, rounded(q[k])});
    salient.push_back({{"w", word_index(w)}, {"s", rounded(saliency[w])}, {"z", std::move(z)}});
  }
  json data = {{"model", c.model},
               {"K", m.K},
               {"W", m.W},
               {"top", c.top},
               {"lambda", kDefaultLambda},
               {"cut", {{"min_p", min_p}, {"max_words", keep}}},
               {"words", std::move(words)},
               {"p_w", std::move(p_w)},
               {"topics", std::move(topics)},
               {"salient", std::move(salient)}};
  data["coherence_top"] = c.npmi ? json(std::min(kCoherenceTop, m.W)) : json(nullptr);
  data["docs_per_topic"] = c.docs ? json(c.docs_per_topic) : json(nullptr);
  data["trends"] = c.trends ? trends_data(*c.trends) : json(nullptr);
  data["tune"] = c.tune ? tune_data(*c.tune) : json(nullptr);
  return data;
}

base::Status write_report(const std::string& path, const nlohmann::json& data) {
  store::OutputFile out;
  base::Status st = out.open(path);
  if (!st.is_ok()) return st;
  write_report_page(data, out.stream());
  st = out.write_status();
  if (!st.is_ok()) return st;
  return out.commit();
}

}  // namespace report
