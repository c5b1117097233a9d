// The data of a report page (report/report_page.h): every topic's p(z),
// place on the map, top words with p(w|z) and p(w), and optionally the NPMI
// coherence of its top words and its top documents as text. btm-cli report
// and the Python module's report build it alike.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "eval/coherence.h"
#include "kernel/topic_model.h"

namespace report {

// Words per topic held in the page, and documents listed per topic.
constexpr int kDefaultTop = 30;
constexpr int kDefaultDocs = 10;
// The coherence shown is NPMI over each topic's 10 most probable words, as
// evaluate's default.
constexpr int kCoherenceTop = 10;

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
