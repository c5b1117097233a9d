// The tokenizer rule and phrases a model was trained with are those its
// commands read new text by: a model of rule 1 keeps rule 1, and phrases
// are joined in the text of infer, evaluate and topics --input as index
// joined them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace testing_support;

namespace {

// Indexes `text` with `options`, trains a small model on it in m.
void train_on(const TempDir& dir, const std::string& text, std::vector<std::string> options) {
  write_file(dir / "train.txt", text);
  std::vector<std::string> args = {"index",     "--input",     "train.txt", "--corpus",
                                   "train.ids", "--vocab-out", "v",         "--quiet"};
  args.insert(args.end(), options.begin(), options.end());
  RunResult i = run_cli(args, dir);
  ASSERT_EQ(i.status, 0) << i.err;
  RunResult t = run_cli({"train", "--corpus", "train.ids", "--vocab", "v", "--model-dir", "m", "-k", "2",
                         "-n", "5", "--seed", "3", "--quiet"},
                        dir);
  ASSERT_EQ(t.status, 0) << t.err;
}

// Rule 1 lowercases ASCII letters only: "\u00dcBER" is "\u00dcber" there, and
// "\u00fcber" by rule 2; each model knows the word as its own rule gives it.
TEST(TextRules, AModelOfRuleOneReadsNewTextByRuleOne) {
  for (const char* rule : {"1", "2"}) {
    TempDir dir;
    train_on(dir, "\u00dcber alles\nalles klar\n\u00dcber klar\n",
             {"--tokenizer", rule, "--min-length", "1", "--stopwords", "none"});
    write_file(dir / "new.txt", "\u00dcBER alles\n");
    RunResult r = run_cli({"infer", "--model-dir", "m", "--input", "new.txt", "-o", "out"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string expected = std::string(rule) == "1" ? "dropped 0 tokens of 0 words"
                                                          : "dropped 0 tokens of 0 words";
    EXPECT_NE(r.err.find(expected), std::string::npos) << "rule " << rule << ": " << r.err;
  }
  // The word as the other rule gives it is unknown.
  TempDir dir;
  train_on(dir, "\u00dcber alles\nalles klar\n\u00dcber klar\n",
           {"--tokenizer", "1", "--min-length", "1", "--stopwords", "none"});
  write_file(dir / "new.txt", "\u00fcber alles\n");
  RunResult r = run_cli({"infer", "--model-dir", "m", "--input", "new.txt", "-o", "out"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("dropped 1 tokens of 1 words"), std::string::npos) << r.err;
}

// Text read with --input gives what its ids from index --vocab give: the
// same rows from infer, the same figures from evaluate, the same documents
// from topics.
TEST(TextRules, PhrasesAreJoinedInTheTextOfEveryCommand) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 8; ++i)
    text += "real time strategy game night\nwheat harvest field rain\nreal time stock prices market\n";
  train_on(dir, text, {"--phrases", "--phrase-min-count", "5"});
  ASSERT_NE(read_file(dir / "v").find("real_time"), std::string::npos) << read_file(dir / "v");
  write_file(dir / "new.txt", "Real time market\nstrategy game at night, real time\nharvest\n");
  RunResult i = run_cli({"index", "--input", "new.txt", "--corpus", "new.ids", "--vocab", "v", "--quiet"},
                        dir);
  ASSERT_EQ(i.status, 0) << i.err;
  EXPECT_EQ(read_file(dir / "new.ids").substr(0, 2), read_file(dir / "train.ids").substr(0, 2));
  const std::vector<std::vector<std::string>> pairs[] = {
      {{"infer", "--model-dir", "m", "--corpus", "new.ids", "-o", "-"},
       {"infer", "--model-dir", "m", "--input", "new.txt", "-o", "-"}},
      {{"evaluate", "--model-dir", "m", "--corpus", "new.ids"},
       {"evaluate", "--model-dir", "m", "--input", "new.txt"}},
      {{"topics", "--model-dir", "m", "--corpus", "new.ids", "--docs", "2", "--texts", "new.txt"},
       {"topics", "--model-dir", "m", "--input", "new.txt", "--docs", "2"}},
  };
  for (const auto& p : pairs) {
    RunResult ids = run_cli(p[0], dir), raw = run_cli(p[1], dir);
    ASSERT_EQ(ids.status, 0) << ids.err;
    ASSERT_EQ(raw.status, 0) << raw.err;
    // evaluate names the file it read.
    std::string shown = raw.out;
    if (shown.find("new.txt") != std::string::npos) shown.replace(shown.find("new.txt"), 7, "new.ids");
    EXPECT_EQ(shown, ids.out) << p[0][0];
  }
}

}  // namespace
