// The samplers' names (engine/sampler_kind.h).
#include "engine/sampler_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each sampler has its own name, which parses back to it; the names are
// those that model.json records, so they may never change.
TEST(SamplerKind, EachNameParsesBackToItsSampler) {
  const struct {
    engine::Sampler sampler;
    const char* name;
  } cases[] = {{engine::Sampler::exact, "exact"}, {engine::Sampler::mh, "mh"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(engine::sampler_name(c.sampler), c.name);
    // Parsed over a value that differs, so that a parse that leaves it
    // untouched fails.
    engine::Sampler parsed = c.sampler == engine::Sampler::mh ? engine::Sampler::exact
                                                              : engine::Sampler::mh;
    ASSERT_TRUE(engine::parse_sampler(c.name, parsed)) << c.name;
    EXPECT_EQ(parsed, c.sampler) << c.name;
  }
}

TEST(SamplerKind, OtherTextIsRefusedAndLeavesTheValue) {
  for (const char* bad : {"", "MH", "Exact", "mh ", " exact", "exactly", "m", "metropolis"}) {
    engine::Sampler s = engine::Sampler::mh;
    EXPECT_FALSE(engine::parse_sampler(bad, s)) << '"' << bad << '"';
    EXPECT_EQ(s, engine::Sampler::mh) << '"' << bad << '"';
  }
}

}  // namespace
