// The sample text's dates: one a document, in order over 2024, and each
// theme's share of the documents rising and falling once in the year as
// planted (theme 0 at its highest in April, its lowest in October).
#include "synth/sample_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "synth/sample_themes.h"

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(SampleText, DatesAreOneADocumentInOrderOverTheYear) {
  sample_text::SampleConfig cfg;
  cfg.docs = 1000;
  std::ostringstream text, dates;
  sample_text::write_sample(cfg, text, &dates);
  const std::vector<std::string> d = lines(dates.str());
  ASSERT_EQ(d.size(), 1000u);
  EXPECT_EQ(lines(text.str()).size(), 1000u);
  EXPECT_EQ(d.front(), "2024-01-01");
  EXPECT_EQ(d.back(), "2024-12-31");
  for (size_t i = 1; i < d.size(); ++i) EXPECT_LE(d[i - 1], d[i]) << i;
  const std::set<std::string> distinct(d.begin(), d.end());
  EXPECT_EQ(distinct.count("2024-02-29"), 1u);
  EXPECT_EQ(distinct.size(), 366u);
  // The same seed, the same text and dates.
  std::ostringstream again, again_dates;
  sample_text::write_sample(cfg, again, &again_dates);
  EXPECT_EQ(again.str(), text.str());
  EXPECT_EQ(again_dates.str(), dates.str());
}

// A document's theme read back from its words: theme 0's if most of its
// theme words are theme 0's (strays are 5% of them).
TEST(SampleText, EachThemeRisesAndFallsOnceInTheYear) {
  sample_text::SampleConfig cfg;
  cfg.docs = 36600;
  cfg.seed = 5;
  std::ostringstream text, dates;
  sample_text::write_sample(cfg, text, &dates);
  const std::vector<std::string> t = lines(text.str()), d = lines(dates.str());
  const auto& themes = sample_text::themes();
  std::set<std::string> zero(themes[0].words.begin(), themes[0].words.end()), other;
  for (size_t i = 1; i < themes.size(); ++i) other.insert(themes[i].words.begin(), themes[i].words.end());
  auto of_theme0 = [&](const std::string& doc) {
    int a = 0, b = 0;
    std::string w;
    for (char c : doc + " ") {
      if (std::isalpha(static_cast<unsigned char>(c))) {
        w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      } else if (!w.empty()) {
        a += zero.count(w) > 0;
        b += other.count(w) > 0;
        w.clear();
      }
    }
    return a > b;
  };
  // Shares in April (the peak: weight 1.9 of a mean 1) and October (0.1).
  int april = 0, april_of0 = 0, october = 0, october_of0 = 0, all_of0 = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const bool z = of_theme0(t[i]);
    all_of0 += z;
    if (d[i].compare(0, 7, "2024-04") == 0) april += 1, april_of0 += z;
    if (d[i].compare(0, 7, "2024-10") == 0) october += 1, october_of0 += z;
  }
  const double n = static_cast<double>(themes.size());
  EXPECT_NEAR(static_cast<double>(april_of0) / april, 1.85 / n, 0.04);
  EXPECT_LT(static_cast<double>(october_of0) / october, 0.3 / n);
  EXPECT_NEAR(static_cast<double>(all_of0) / t.size(), 1 / n, 0.02);
}

}  // namespace
