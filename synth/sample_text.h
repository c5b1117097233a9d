// Sample texts: short English-like documents, each on one theme, for the
// quick start and the tests. The same seed gives the same text.
//
//   The harvest of barley was early, and the tractor in the field.
#pragma once

#include <cstdint>
#include <ostream>

namespace sample_text {

struct SampleConfig {
  int docs = 1000;    // documents (lines)
  int min_words = 6;  // words per document, uniform in [min_words, max_words]
  int max_words = 16;
  int themes = 0;        // use the first N themes; 0: all
  double glue = 0.35;    // share of function words
  double common = 0.08;  // share of everyday words
  double stray = 0.05;   // share of theme words taken from another theme
  uint64_t seed = 1;
};

// The days of 2024 over which documents are dated.
constexpr int kSeasonDays = 366;

// Writes cfg.docs lines, one document each. With `dates`, also a date of
// 2024 for each document (in order, spread evenly over the year) into it,
// and each document's theme drawn with weights that rise and fall once in
// the year, every theme at its own time: topics over time to find.
void write_sample(const SampleConfig& cfg, std::ostream& out, std::ostream* dates = nullptr);

}  // namespace sample_text
