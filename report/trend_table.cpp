/*
 * Sums the topic distributions of documents per group and turns the sums into shares. add infers a
 * document's row and passes it to add_row, which takes ready-made rows as well; both feed the same
 * running sums, from which table computes a TrendTable. The three writers read nothing but that
 * table, as JSON, tab-separated text or aligned columns.
 */
#include "report/trend_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace report {

// `groups` is held by reference like the posterior, so it too must outlive the counter. The sums
// are sized here once, and its names must not grow afterwards.
TrendCounter::TrendCounter(const kernel::TopicPosterior& posterior, const Groups& groups)
    : posterior_(posterior), groups_(groups), K_(posterior.topics()), row_(posterior.topics()) {
  mass_.assign(groups.names.size() * K_, 0.0);
  docs_.assign(groups.names.size(), 0);
}

void TrendCounter::add(size_t line, const int* ws, size_t n) {
  // Ids at or above W are skipped by the inference; a document of those
  // alone holds no word of the model.
  bool known = false;
  for (size_t i = 0; i < n && !known; ++i) known = ws[i] < posterior_.words();
  if (known) {
    // row_ is a buffer shared by all calls, so one counter must not run add on two threads at
    // once.
    posterior_.infer(ws, n, row_.data());
    // A document of words but no term the mode can use has no row either.
    for (int k = 0; k < K_ && known; ++k) known = std::isfinite(row_[k]);
  }
  add_row(line, row_.data(), known);
}

// With `known` false the row is not read and only the skipped count grows, which lets add pass a
// stale or non-finite buffer.
void TrendCounter::add_row(size_t line, const double* pz_d, bool known) {
  if (!known) {
    ++skipped_;
    return;
  }
  // at() throws for a line beyond the group values instead of adding to a wrong group.
  const int g = groups_.of_line.at(line);
  double* m = mass_.data() + static_cast<size_t>(g) * K_;
  for (int k = 0; k < K_; ++k) m[k] += pz_d[k];
  ++docs_[g];
}

// Changes no sums, so it may be called between additions for an interim table.
TrendTable TrendCounter::table() const {
  TrendTable t;
  t.K = K_;
  t.time = groups_.time;
  t.bin = groups_.time ? bin_name(groups_.bin) : "label";
  t.skipped = skipped_;
  for (size_t g = 0; g < groups_.names.size(); ++g) {
    // Leaving a group out shifts those after it, so an index into the table is not an index into
    // Groups::names.
    if (docs_[g] == 0) continue;
    const double* m = mass_.data() + g * K_;
    double total = 0;
    for (int k = 0; k < K_; ++k) total += m[k];
    t.names.push_back(groups_.names[g]);
    t.docs.push_back(docs_[g]);
    // Rows (0.8, 0.2) and (0.4, 0.6) sum to (1.2, 0.8) with total 2, giving shares 0.6 and 0.4.
    for (int k = 0; k < K_; ++k) t.share.push_back(total > 0 ? m[k] / total : 0.0);
  }
  return t;
}

nlohmann::json trend_json(const TrendTable& t) {
  nlohmann::json groups = nlohmann::json::array();
  for (size_t g = 0; g < t.names.size(); ++g) {
    auto first = t.share.begin() + static_cast<std::ptrdiff_t>(g * t.K);
    groups.push_back(
        {{"group", t.names[g]}, {"docs", t.docs[g]}, {"share", std::vector<double>(first, first + t.K)}});
  }
  return {{"bin", t.bin},
          {"time", t.time},
          {"topics", t.K},
          {"skipped", t.skipped},
          {"groups", std::move(groups)}};
}

void write_trend_tsv(const TrendTable& t, std::ostream& out) {
  out << "group\tdocs";
  for (int k = 0; k < t.K; ++k) out << '\t' << k;
  out << '\n';
  char buf[32];
  for (size_t g = 0; g < t.names.size(); ++g) {
    out << t.names[g] << '\t' << t.docs[g];
    for (int k = 0; k < t.K; ++k) {
      std::snprintf(buf, sizeof buf, "%.6g", t.share[g * t.K + k]);
      out << '\t' << buf;
    }
    out << '\n';
  }
}

void write_trend_text(const TrendTable& t, std::ostream& out) {
  // The starting widths are the lengths of "group" and "docs"; as they can only grow, the unsigned
  // subtractions below cannot wrap.
  size_t name_w = 5, docs_w = 4;
  for (size_t g = 0; g < t.names.size(); ++g) {
    name_w = std::max(name_w, t.names[g].size());
    docs_w = std::max(docs_w, std::to_string(t.docs[g]).size());
  }
  char buf[64];
  std::string head = "group" + std::string(name_w - 5, ' ') + "  " + std::string(docs_w - 4, ' ') + "docs";
  for (int k = 0; k < t.K; ++k) {
    // The same width of 6 as the percentages below, where 100.00 just fills it, keeps each heading
    // over its column.
    std::snprintf(buf, sizeof buf, "  %6s", ("z" + std::to_string(k)).c_str());
    head += buf;
  }
  out << "share of each topic in the documents of each group, in percent (bin: " << t.bin << ")\n"
      << head << '\n';
  for (size_t g = 0; g < t.names.size(); ++g) {
    std::string d = std::to_string(t.docs[g]);
    std::string line = t.names[g] + std::string(name_w - t.names[g].size(), ' ') + "  " +
                       std::string(docs_w - d.size(), ' ') + d;
    for (int k = 0; k < t.K; ++k) {
      std::snprintf(buf, sizeof buf, "  %6.2f", 100 * t.share[g * t.K + k]);
      line += buf;
    }
    out << line << '\n';
  }
  if (t.skipped > 0) out << "documents not counted (no word of the model): " << t.skipped << "\n";
}

}  // namespace report
