// Topics over time and by group: for each group of documents (a time bin
// or a label, report/trend_groups.h), each topic's share of the documents'
// mass. A document's mass is its p(z|d) as the model infers it, which sums
// to 1; a group's shares are its documents' rows summed and normalised:
//
//   share(g, k) = sum_{d in g} p(z=k|d) / sum_{d in g} sum_j p(z=j|d)
//
// so that every document weighs alike and a group's shares sum to 1. A
// document with no word of the model tells nothing of its topics (its row
// would be p(z) itself) and is not counted; a group with no counted
// document is left out of the table. btm-cli trends writes this table,
// btm-cli report draws it and the Python module returns it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/topic_posterior.h"
#include "report/trend_groups.h"

namespace report {

struct TrendTable {
  int K = 0;
  bool time = false;               // groups are time bins (else labels)
  std::string bin;                 // day, week, month, year; "label" for labels
  std::vector<std::string> names;  // the groups, in the order of Groups::names
  std::vector<long long> docs;     // documents counted per group
  std::vector<double> share;       // names.size() x K, row-major
  long long skipped = 0;           // documents with no word of the model
};

class TrendCounter {
 public:
  // `posterior` must outlive the counter.
  TrendCounter(const kernel::TopicPosterior& posterior, const Groups& groups);
  // Adds the document of line `line` (0-based) with its word ids.
  void add(size_t line, const int* ws, size_t n);
  // Adds a document's p(z|d) as already inferred, with whether it holds a
  // word of the model.
  void add_row(size_t line, const double* pz_d, bool known);
  TrendTable table() const;

 private:
  const kernel::TopicPosterior& posterior_;
  const Groups& groups_;
  int K_;
  std::vector<double> mass_;  // per group and topic
  std::vector<long long> docs_;
  long long skipped_ = 0;
  std::vector<double> row_;
};

// The table as JSON: {"bin", "time", "topics", "skipped", "groups": [{"group",
// "docs", "share": [K values]}]}.
nlohmann::json trend_json(const TrendTable& t);
// A header line "group docs 0 1 ... K-1", then a line per group, tab-separated.
void write_trend_tsv(const TrendTable& t, std::ostream& out);
// Aligned columns: the group, its documents and each topic's share in percent.
void write_trend_text(const TrendTable& t, std::ostream& out);

}  // namespace report
