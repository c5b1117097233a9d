// btm-cli topics, through the built program, on a model whose values the
// test writes: topic order, word order (ties by id), the three formats.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace testing_support;

namespace {

// The program's own path goes in front, so callers list just what follows it on the command line.
// The test's directory is the working directory, so bare names such as "m" and "v" resolve inside
// it.
RunResult cli(std::vector<std::string> args, const TempDir& dir) {
  args.insert(args.begin(), cli_exe());
  return run_program(args, dir.path());
}

// K = 3 topics over apple, banana, cherry, date. By p(z): topic 1, 2, 0.
class Topics : public ::testing::Test {
 protected:
  // Trains a real model first, so that model.json and the rest of the directory come from the
  // program, then puts known numbers in place of the estimated ones.
  void SetUp() override {
    write_file(dir / "v", "0\tapple\t4\n1\tbanana\t3\n2\tcherry\t2\n3\tdate\t1\n");
    write_file(dir / "c.ids", "0 1 2 3\n");
    RunResult r = cli({"train", "--corpus", "c.ids", "--vocab", "v", "--model-dir", "m", "-k", "3",
                       "--seed", "1", "--quiet"},
                      dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // This has to follow the training, which writes these files itself. Position is the topic id:
    // topic 1 holds 0.5, topic 2 holds 0.3 and topic 0 holds 0.2.
    write_model_file(dir / "m", "k3.pz", "0.2 0.5 0.3 ");
    // One row for each topic, one column for each word id. Row 2 gives apple and banana 0.25 each,
    // the tie that the lower id must win.
    write_model_file(dir / "m", "k3.pw_z", "0.1 0.2 0.3 0.4 \n0.4 0.3 0.2 0.1 \n0.25 0.25 0.4 0.1 \n");
  }
  // Passes --vocab v each time; a test that needs another vocabulary, or none, calls cli directly.
  RunResult topics(std::vector<std::string> more) {
    std::vector<std::string> args = {"topics", "--model-dir", "m", "--vocab", "v"};
    args.insert(args.end(), more.begin(), more.end());
    return cli(args, dir);
  }
  TempDir dir;
};

TEST_F(Topics, AlignedTextTableByDescendingPz) {
  RunResult r = topics({"--top", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The whole output is compared, padding included. Word cells are padded to the widest, "cherry
  // 0.4000" with 13 characters, plus two blanks, so "date 0.4000" is followed by four.
  EXPECT_EQ(r.out,
            "topic    p(z)  words\n"
            "    1  0.5000  apple 0.4000   banana 0.3000\n"
            "    2  0.3000  cherry 0.4000  apple 0.2500\n"
            "    0  0.2000  date 0.4000    cherry 0.3000\n");
}

TEST_F(Topics, TsvOneLinePerWord) {
  RunResult r = topics({"--top", "2", "--format", "tsv"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Three topics with two words each make six rows under the header. The topic and its p(z) repeat
  // on each row, the rank restarts at 1, and numbers are not padded to four decimals as in the
  // text table.
  EXPECT_EQ(r.out,
            "topic\tp_z\trank\tword\tp_w_z\n"
            "1\t0.5\t1\tapple\t0.4\n1\t0.5\t2\tbanana\t0.3\n"
            "2\t0.3\t1\tcherry\t0.4\n2\t0.3\t2\tapple\t0.25\n"
            "0\t0.2\t1\tdate\t0.4\n0\t0.2\t2\tcherry\t0.3\n");
}

TEST_F(Topics, JsonWithEveryWordWhenTopExceedsTheVocabulary) {
  RunResult r = topics({"--top", "9", "--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["topics"].size(), 3u);
  EXPECT_EQ(j["topics"][0]["topic"], 1);
  EXPECT_DOUBLE_EQ(j["topics"][0]["p_z"].get<double>(), 0.5);
  // Index 1 is the second topic by p(z), which is topic 2, not topic 1. Its row 0.25 0.25 0.4 0.1
  // puts cherry first, then apple before banana by id, then date. Asking for 9 words yields the 4
  // there are.
  const auto& words = j["topics"][1]["words"];
  ASSERT_EQ(words.size(), 4u);
  std::vector<std::string> order;
  for (const auto& w : words) order.push_back(w["word"]);
  EXPECT_EQ(order, (std::vector<std::string>{"cherry", "apple", "banana", "date"}));
  EXPECT_DOUBLE_EQ(words[0]["p"].get<double>(), 0.4);
}

// The model keeps the vocabulary that train was given: topics shows its
// words without --vocab, and refuses a --vocab that names other words.
TEST_F(Topics, TheModelsOwnVocabularyAndTheChecksOfAnother) {
  RunResult own = cli({"topics", "--model-dir", "m", "--top", "1"}, dir);
  ASSERT_EQ(own.status, 0) << own.err;
  EXPECT_NE(own.out.find("    1  0.5000  apple 0.4000"), std::string::npos) << own.out;
  // The same words with other counts agree.
  write_file(dir / "recounted", "0\tapple\t9\n1\tbanana\t9\n2\tcherry\t9\n3\tdate\t9\n");
  EXPECT_EQ(topics({}).status, 0);
  EXPECT_EQ(cli({"topics", "--model-dir", "m", "--vocab", "recounted"}, dir).status, 0);

  // One file has the right size but another word at id 1; the next agrees as far as it goes but
  // stops after two words.
  write_file(dir / "other", "0\tapple\t4\n1\tberry\t3\n2\tcherry\t2\n3\tdate\t1\n");
  write_file(dir / "short", "0\tapple\t4\n1\tbanana\t3\n");
  // Trained from a size alone, this model has no words to show or to compare a --vocab with.
  RunResult r = cli({"train", "--corpus", "c.ids", "--vocab-size", "4", "--model-dir", "bare", "-k", "3",
                     "--seed", "1", "--quiet"},
                    dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // Status 1 goes with a vocabulary file that does not fit the model, status 2 with a command line
  // that lacks a needed option. The message need only occur somewhere in standard error.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"--model-dir", "m", "--vocab", "other"},
       1,
       "other is not the vocabulary of the model in m (id 1 is \"berry\" there, \"banana\" in the "
       "model); leave --vocab out to use the model's own vocab.txt"},
      {{"--model-dir", "m", "--vocab", "short"},
       1,
       "short is not the vocabulary of the model in m (it holds 2 words, the model's 4)"},
      {{"--model-dir", "bare"},
       2,
       "the model in bare holds no vocabulary (it was trained without --vocab); give --vocab FILE"},
      {{"--model-dir", "bare", "--vocab", "short"},
       1,
       "short holds 2 words, fewer than the model's 4 (\"vocab_size\" in bare/model.json)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"topics"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult got = cli(args, dir);
    EXPECT_EQ(got.status, c.status) << c.message;
    EXPECT_NE(got.err.find(c.message), std::string::npos) << got.err;
  }
  // With no words recorded, the 4 entries of this file are enough, although the same file was
  // refused for the model in m.
  EXPECT_EQ(cli({"topics", "--model-dir", "bare", "--vocab", "other"}, dir).status, 0);

  // A vocab.txt that is not the one model.json records is named, not used.
  write_file(dir / "m/vocab.txt", "0\tapple\t4\n1\tberry\t3\n2\tcherry\t2\n3\tdate\t1\n");
  RunResult swapped = cli({"topics", "--model-dir", "m"}, dir);
  EXPECT_EQ(swapped.status, 1);
  EXPECT_NE(swapped.err.find("vocab.txt does not belong to the model.json beside it"), std::string::npos)
      << swapped.err;
}

// Both mistakes are in the command line, hence status 2. For --top just the option's name is
// looked for, so the rest of that message may change freely.
TEST_F(Topics, BadFormatAndTop) {
  RunResult f = topics({"--format", "xml"});
  EXPECT_EQ(f.status, 2);
  EXPECT_NE(f.err.find("--format: xml not in {text,tsv,json}"), std::string::npos) << f.err;
  RunResult t = topics({"--top", "0"});
  EXPECT_EQ(t.status, 2);
  EXPECT_NE(t.err.find("--top"), std::string::npos) << t.err;
}

}  // namespace
