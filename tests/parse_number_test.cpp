// The one rule for a number given in an option or a file: the whole text a
// decimal number, without blanks, hexadecimal, "inf" or "nan".
#include "base/parse_number.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseNumber, WholeDecimalTextOnly) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"5", true, 5},         {"0.5", true, 0.5}, {".5", true, 0.5}, {"5.", true, 5},
      {"-2", true, -2},       {"+2", true, 2},    {"1e1", true, 10}, {"1E-2", true, 0.01},
      {"2.5e+3", true, 2500}, {"", false, 0},     {" 5", false, 0},  {"5 ", false, 0},
      {"0x10", false, 0},     {"inf", false, 0},  {"nan", false, 0}, {"1e", false, 0},
      {"e5", false, 0},       {".", false, 0},    {"5,0", false, 0}, {"--5", false, 0},
      {"1e999", false, 0},    {"5\n", false, 0},
  };
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_EQ(base::parse_number(c.text, v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
}

}  // namespace
