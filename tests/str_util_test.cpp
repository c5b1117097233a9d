// str_util::itos: the decimal text of an int, as used in the file names.
#include "src/str_util.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(StrUtilItos, DecimalText) {
  struct Case {
    int n;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {50, "50"},
      {-7, "-7"},
      {INT_MIN, "-2147483648"},
      {INT_MAX, "2147483647"},
      {1000000, "1000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(str_util::itos(c.n), c.text) << c.n;
}

}  // namespace
