#include "report/report_data.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "eval/top_words.h"
#include "eval/topic_map.h"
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
// names its top words by their index there.
json report_data(const kernel::TopicModel& m, const std::vector<std::string>& vocab, const Contents& c) {
  const std::vector<std::vector<int>> top = eval::all_top_words(m, c.top);
  const std::vector<double> xy = eval::classical_mds(eval::js_distances(m), m.K, 2);
  std::unordered_map<int, size_t> index;  // word id -> index into "words"
  json words = json::array(), p_w = json::array();
  for (const auto& list : top)
    for (int w : list) {
      if (!index.emplace(w, words.size()).second) continue;
      // p(w) = sum over k of p(z=k) p(w|z=k): the model's own corpus-wide
      // frequency of the word.
      double pw = 0;
      for (int k = 0; k < m.K; ++k) pw += m.pz[k] * m.pw(k, w);
      words.push_back(vocab[w]);
      p_w.push_back(pw);
    }
  json topics = json::array();
  for (int k : eval::topics_by_weight(m)) {
    json t = {{"topic", k}, {"p_z", m.pz[k]}, {"x", number(xy[2 * k])}, {"y", number(xy[2 * k + 1])}};
    json ws = json::array(), ps = json::array();
    for (int w : top[k]) {
      ws.push_back(index.at(w));
      ps.push_back(m.pw(k, w));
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
  json data = {{"model", c.model},
               {"K", m.K},
               {"W", m.W},
               {"top", c.top},
               {"lambda", kDefaultLambda},
               {"words", std::move(words)},
               {"p_w", std::move(p_w)},
               {"topics", std::move(topics)}};
  data["coherence_top"] = c.npmi ? json(std::min(kCoherenceTop, m.W)) : json(nullptr);
  data["docs_per_topic"] = c.docs ? json(c.docs_per_topic) : json(nullptr);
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
