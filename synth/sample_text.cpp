/*
 * Writes random English-like sentences, one per line. write_sample picks a theme for each
 * document, evenly or by season when dates are wanted, and sentence fills the line through
 * pick_word. One Rng is passed by reference through all of it, so the number and order of draws
 * decide the text: an extra draw anywhere changes what follows for the same seed.
 */
#include "synth/sample_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "synth/sample_themes.h"

namespace sample_text {

namespace {

// splitmix64: a small generator whose sequence is the same everywhere.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits and scales them by 2^-53, which a double holds exactly, so the result is
  // at least 0 and below 1.
  double uniform() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
  // Gives 0 to n - 1: for n 5 a draw of 0.79 becomes 3.95 and is cut to 3. An n of 0 also gives 0,
  // so a list indexed with it must not be empty.
  size_t below(size_t n) { return static_cast<size_t>(uniform() * n); }

 private:
  uint64_t s_;
};

// A word of the list, earlier words more often: weight 1 / (rank + 2).
const std::string& zipf_pick(const std::vector<std::string>& words, Rng& rng) {
  // Three words weigh 1/2, 1/3 and 1/4, in total 13/12. A draw of 0.5 makes u about 0.542; the
  // first word leaves 0.042 and the second takes it below 0, so the second is returned.
  double total = 0;
  for (size_t r = 0; r < words.size(); ++r) total += 1.0 / (r + 2);
  double u = rng.uniform() * total;
  for (size_t r = 0; r < words.size(); ++r) {
    u -= 1.0 / (r + 2);
    if (u < 0) return words[r];
  }
  // Reached when rounding leaves u at or just above 0 after the last subtraction.
  return words.back();
}

const std::string& pick_word(const SampleConfig& cfg, size_t theme, size_t n_themes, Rng& rng) {
  // One draw splits the range: with the defaults, below 0.35 is a glue word, up to 0.43 a common
  // word, and the remaining 57% are theme words.
  double u = rng.uniform();
  if (u < cfg.glue) return glue_words()[rng.below(glue_words().size())];
  if (u < cfg.glue + cfg.common) return common_words()[rng.below(common_words().size())];
  if (rng.uniform() < cfg.stray) theme = rng.below(n_themes);
  return zipf_pick(themes()[theme].words, rng);
}

std::string sentence(const SampleConfig& cfg, size_t theme, size_t n_themes, Rng& rng) {
  // Both ends count: 6 to 16 words give a span of 11. A maximum below the minimum falls back to
  // exactly min_words.
  int span = cfg.max_words - cfg.min_words + 1;
  int n = cfg.min_words + static_cast<int>(rng.below(span > 0 ? span : 1));
  std::string s;
  for (int i = 0; i < n; ++i) {
    // A copy, because the first word is capitalised in place and the shared lists must stay
    // unchanged.
    std::string w = pick_word(cfg, theme, n_themes, rng);
    if (i == 0) w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
    if (i > 0) s += ' ';
    s += w;
    if (i + 1 < n && rng.uniform() < 0.08) s += ',';
  }
  static const char* const ends[] = {".", ".", ".", "!", "?"};
  return s + ends[rng.below(5)];
}

// The theme of a document of day `day` of kSeasonDays: theme t weighs
// 1 + 0.9 sin(2 pi (day / kSeasonDays + t / n_themes)), so that each theme
// peaks once in the year, the themes one after another.
size_t seasonal_theme(int day, size_t n_themes, Rng& rng) {
  const double kPi = 3.14159265358979323846;
  std::vector<double> w(n_themes);
  double total = 0;
  for (size_t t = 0; t < n_themes; ++t) {
    // Weights run from 0.1 to 1.9, so no theme vanishes out of season. With 4 themes, day 0 gives
    // 1, 1.9, 1 and 0.1.
    w[t] = 1 + 0.9 * std::sin(2 * kPi *
                              (static_cast<double>(day) / kSeasonDays +
                               static_cast<double>(t) / static_cast<double>(n_themes)));
    total += w[t];
  }
  double u = rng.uniform() * total;
  for (size_t t = 0; t < n_themes; ++t) {
    if (u < w[t]) return t;
    u -= w[t];
  }
  return n_themes - 1;
}

// YYYY-MM-DD of day `day` (0-based) of 2024.
std::string date_of(int day) {
  static const int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Day 59 loses January's 31 and stops at 28 in February, giving 2024-02-29.
  int m = 0;
  while (m < 11 && day >= month_days[m]) day -= month_days[m++];
  char buf[40];
  std::snprintf(buf, sizeof buf, "2024-%02d-%02d", m + 1, day + 1);
  return buf;
}

}  // namespace

void write_sample(const SampleConfig& cfg, std::ostream& out, std::ostream* dates) {
  size_t n_themes = themes().size();
  if (cfg.themes > 0 && static_cast<size_t>(cfg.themes) < n_themes) n_themes = cfg.themes;
  Rng rng(cfg.seed);
  for (int d = 0; d < cfg.docs; ++d) {
    if (!dates) {
      out << sentence(cfg, rng.below(n_themes), n_themes, rng) << '\n';
      continue;
    }
    // Document 500 of 1000 falls on day 183. The product is widened because d * 366 passes the int
    // range at about 5.9 million documents.
    const int day = static_cast<int>(static_cast<long long>(d) * kSeasonDays / std::max(cfg.docs, 1));
    out << sentence(cfg, seasonal_theme(day, n_themes, rng), n_themes, rng) << '\n';
    *dates << date_of(day) << '\n';
  }
}

}  // namespace sample_text
