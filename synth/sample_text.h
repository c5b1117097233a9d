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

// Writes cfg.docs lines, one document each.
void write_sample(const SampleConfig& cfg, std::ostream& out);

}  // namespace sample_text
