// Ids know their vocabulary: index records beside a corpus of ids which
// vocabulary made it, and every command that reads ids for a model refuses
// those of another vocabulary (the same ids would stand for other words)
// instead of scoring them; ids without the record, or with a record of
// other ids (the file was rewritten since), are taken as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace testing_support;

namespace {

class CorpusSource : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two texts with the same shape and other words: ids 0..3 in both.
    write_file(dir / "a.txt", "apple banana cherry\napple banana\napple dates\n");
    write_file(dir / "b.txt", "eagle finch gulls\neagle finch\neagle heron\n");
    for (const char* t : {"a", "b"}) {
      const std::string n(t);
      ASSERT_EQ(run_cli({"index", "--input", n + ".txt", "--corpus", n + ".ids", "--vocab-out",
                         n + ".vocab", "-q"},
                        dir)
                    .status,
                0);
    }
    ASSERT_EQ(read_file(dir / "a.ids"), read_file(dir / "b.ids"));
    ASSERT_EQ(run_cli({"train", "--corpus", "a.ids", "--vocab", "a.vocab", "--model-dir", "m", "-k", "2",
                       "-n", "3", "--seed", "1", "--quiet"},
                      dir)
                  .status,
              0);
  }

  // Every command that reads ids with the model's words, on `ids`.
  std::vector<std::vector<std::string>> commands(const std::string& ids) const {
    return {
        {"infer", "--model-dir", "m", "--corpus", ids, "-o", "-"},
        {"evaluate", "--model-dir", "m", "--corpus", ids},
        {"evaluate", "--model-dir", "m", "--heldout", ids},
        {"topics", "--model-dir", "m", "--docs", "1", "--corpus", ids},
        {"report", "--model-dir", "m", "--corpus", ids, "-o", "page.html"},
        {"train", "--corpus", ids, "--vocab", "a.vocab", "--model-dir", "m2", "-k", "2", "-n", "1", "-q"},
    };
  }

  TempDir dir;
};

TEST_F(CorpusSource, IdsOfAnotherVocabularyAreRefusedByEveryCommand) {
  const std::string b_vocab = std::filesystem::absolute(dir / "b.vocab").lexically_normal().string();
  for (const auto& command : commands("b.ids")) {
    RunResult r = run_cli(command, dir);
    EXPECT_EQ(r.status, 1) << command[0] << ": " << r.err;
    const std::string model_vocab = command[0] == "train" ? "a.vocab" : "the model's m/vocab.txt";
    EXPECT_NE(r.err.find("b.ids: these ids were made with the vocabulary " + b_vocab +
                         " (4 words), not with " + model_vocab +
                         " (4 words): an id stands for another word there (see b.ids.json)"),
              std::string::npos)
        << command[0] << ": " << r.err;
    EXPECT_EQ(r.out, "") << command[0];
  }
  EXPECT_FALSE(file_exists(dir / "page.html"));
  EXPECT_FALSE(file_exists(dir / "m2"));
}

TEST_F(CorpusSource, IdsOfTheModelsVocabularyWithoutOrWithAStaleRecordAreTaken) {
  const std::string record = read_file(dir / "b.ids.json");
  auto all_run = [&](const std::string& ids, const char* what) {
    for (const auto& command : commands(ids)) {
      RunResult r = run_cli(command, dir);
      EXPECT_EQ(r.status, 0) << what << ", " << command[0] << ": " << r.err;
    }
    std::filesystem::remove_all(dir / "m2");
  };
  all_run("a.ids", "made with the model's vocabulary");
  std::filesystem::remove(dir / "b.ids.json");
  all_run("b.ids", "no record");
  // Rewritten by other means: the record is of other ids.
  write_file(dir / "b.ids", "0 1 2\n0 1\n0 3 3\n");
  write_file(dir / "b.ids.json", record);
  all_run("b.ids", "a stale record");
}

}  // namespace
