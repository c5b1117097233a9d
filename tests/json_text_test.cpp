// JSON read by the tools: nesting is bounded before anything recurses, so a
// file nested 100,000 levels deep (model.json's tokenizer settings, the
// settings file beside a vocabulary) is one clear error, not a crash.
#include "store/json_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

using namespace testing_support;

namespace {

// nested(2) is "[[]]", valid JSON whose depth equals the argument.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(JsonText, NestingIsBoundedOutsideStrings) {
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {nested(store::kMaxJsonDepth), true},
      {nested(store::kMaxJsonDepth + 1), false},
      {"{\"a\": " + nested(store::kMaxJsonDepth) + "}", false},
      {"\"" + std::string(1000, '[') + "\"", true},         // brackets in a string
      {"[\"\\\"" + std::string(1000, '{') + "\"]", true},   // after an escaped quote
      {"[\"\\\\\"" + std::string(1000, '[') + "]", false},  // after an escaped backslash
      {std::string(100000, '[') + std::string(100000, ']'), false},
  };
  // The text is cut to 40 characters so that a failure does not print 200,000 brackets.
  for (const auto& c : cases) EXPECT_EQ(store::json_depth_ok(c.text), c.ok) << c.text.substr(0, 40);
  nlohmann::json j;
  std::string why;
  EXPECT_FALSE(store::parse_json(nested(100000), j, why));
  EXPECT_EQ(why, "nested more than 64 levels deep");
  EXPECT_FALSE(store::parse_json("{\"a\": 1", j, why));
  // rfind with position 0 tests for a prefix, which leaves the byte number after it open.
  EXPECT_EQ(why.rfind("not valid JSON (at byte", 0), 0u) << why;
  ASSERT_TRUE(store::parse_json("{\"a\": [1, {\"b\": 2}]}", j, why));
  EXPECT_EQ(j["a"][1]["b"], 2);
}

// A proper model is trained first and then damaged, so the refusal can come only from the nesting.
// v.json must not exist yet at that point, since train picks it up beside v without being told.
TEST(JsonText, DeeplyNestedFilesAreRefusedByTheTools) {
  TempDir dir;
  write_file(dir / "c.ids", "0 1 2\n1 2 3\n");
  write_file(dir / "v", "0\ta\t2\n1\tb\t2\n2\tc\t2\n3\td\t1\n");
  ASSERT_EQ(run_cli({"train", "--corpus", "c.ids", "--vocab", "v", "--model-dir", "m", "-k", "2", "-n", "2",
                     "-q"},
                    dir)
                .status,
            0);
  std::string meta = read_file(dir / "m/model.json");
  const size_t at = meta.find("\"tokenizer\": null");
  ASSERT_NE(at, std::string::npos) << meta;
  // 17 is the length of "tokenizer": null with its quotes, so exactly that pair is replaced and
  // the rest of the record stays valid.
  meta.replace(at, 17, "\"tokenizer\": {\"x\": " + nested(100000) + "}");
  write_file(dir / "m/model.json", meta);
  for (const char* command : {"summary", "topics"}) {
    RunResult r = run_cli({command, "--model-dir", "m"}, dir);
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.err,
              std::string("btm-cli ") + command + ": m/model.json: nested more than 64 levels deep\n");
  }

  // The nested value sits under an extra key x, beside ordinary settings: the depth is checked
  // over the whole text, whatever the key. The second train differs from the first in its model
  // directory and iteration count, and must fail because of this file.
  write_file(dir / "v.json", "{\"rule_version\": 1, \"lowercase\": true, \"x\": " + nested(100000) + "}");
  RunResult r =
      run_cli({"train", "--corpus", "c.ids", "--vocab", "v", "--model-dir", "m2", "-k", "2", "-q"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "btm-cli train: v.json: the tokenizer settings are nested more than 64 levels deep\n");
}

}  // namespace
