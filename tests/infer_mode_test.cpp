// The inference modes' names (kernel/infer_mode.h).
#include "kernel/infer_mode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each mode has its own name, which parses back to it; the names are those
// of btm-cli infer --mode and of the btm program (em is btm-cli's alone),
// so they may never change.
TEST(InferModeName, EachNameParsesBackToItsMode) {
  const struct {
    kernel::InferMode mode;
    const char* name;
  } cases[] = {{kernel::InferMode::sum_b, "sum_b"},
               {kernel::InferMode::sub_w, "sub_w"},
               {kernel::InferMode::mix, "mix"},
               {kernel::InferMode::em, "em"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(kernel::infer_mode_name(c.mode), c.name);
    // Parsed over a value that differs, so that a parse that leaves it
    // untouched fails.
    kernel::InferMode parsed = c.mode == kernel::InferMode::mix ? kernel::InferMode::sum_b
                                                                : kernel::InferMode::mix;
    ASSERT_TRUE(kernel::parse_infer_mode(c.name, parsed)) << c.name;
    EXPECT_EQ(parsed, c.mode) << c.name;
  }
}

TEST(InferModeName, OtherTextIsRefusedAndLeavesTheValue) {
  for (const char* bad : {"", "SUM_B", "sum_w", "sub_b", "mix ", " mix", "sum", "sum_b_", "EM", "em "}) {
    kernel::InferMode m = kernel::InferMode::sub_w;
    EXPECT_FALSE(kernel::parse_infer_mode(bad, m)) << '"' << bad << '"';
    EXPECT_EQ(m, kernel::InferMode::sub_w) << '"' << bad << '"';
  }
}

}  // namespace
