// The data of a report page (report/report_page.h): every topic's p(z),
// place on the map, words for ranking by relevance with p(w|z) and p(w), the
// corpus's most salient words, and optionally the NPMI coherence of each
// topic's top words, its top documents as text, its share per group and
// the curve of btm-cli tune that chose K. btm-cli report
// and the Python module's report build it alike.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "eval/coherence.h"
#include "kernel/topic_model.h"
#include "report/trend_table.h"
#include "report/tune_curve.h"

namespace report {

// Words per topic held in the page, and documents listed per topic.
constexpr int kDefaultTop = 30;
constexpr int kDefaultDocs = 10;
// A topic's words held in the page for ranking by relevance: those with
// p(w|z) of at least 1/W (more probable than under a uniform spread), at
// most its kRelevanceWords most probable, and never fewer than its top words.
constexpr int kRelevanceWords = 200;
// The overview lists the corpus's most salient words, as many as a topic's
// top words; with each, its topics with p(z|w) of at least kWordTopicMin.
constexpr double kWordTopicMin = 0.01;
// Groups of labels drawn in the page: the kMaxLabels with the most
// documents (time bins are all drawn).
constexpr int kMaxLabels = 100;
// The coherence shown is NPMI over each topic's most probable words, as
// many as evaluate's default.
using eval::kCoherenceTop;

// One of a topic's top documents: its 0-based number, p(z|d) and raw text
// (cut to a few hundred characters in the page).
struct Doc {
  long long doc = 0;
  double p = 0;
  std::string text;
};

struct Contents {
  std::string model;  // the model's name on the page (btm-cli: its directory's absolute path)
  int top = kDefaultTop;
  // NPMI per topic id (none where a topic has none); none: not shown.
  std::optional<std::vector<std::optional<double>>> npmi;
  // The top documents per topic id, best first; none: not shown.
  std::optional<std::vector<std::vector<Doc>>> docs;
  int docs_per_topic = kDefaultDocs;
  // The background topic (train --background), marked as such; none: no topic is.
  std::optional<int> background_topic;
  // Each topic's share per group (report/trend_table.h); none: not shown.
  std::optional<TrendTable> trends;
  // btm-cli tune's curve over K, drawn with its pick (report/tune_curve.h);
  // none: not shown.
  std::optional<TuneCurve> tune;
};

// The counter of the page's coherence: every topic's kCoherenceTop words.
eval::CoherenceCounter coherence_counter(const kernel::TopicModel& m);
// Its NPMI per topic.
std::vector<std::optional<double>> topic_npmi(const eval::CoherenceCounter& counter, int topics);

// The page's data; `words` holds the word of each id.
nlohmann::json report_data(const kernel::TopicModel& m, const std::vector<std::string>& words,
                           const Contents& c);

// Writes the page of `data` to `path` (- for standard output), whole or
// not at all.
base::Status write_report(const std::string& path, const nlohmann::json& data);

}  // namespace report
