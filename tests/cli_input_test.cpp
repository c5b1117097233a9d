// btm-cli against hostile input, through the built program: read errors
// that must not pass for the end of the input, standard input named twice,
// bytes that are not UTF-8 in JSON output, numbers out of range in
// model.json, control bytes echoed in messages, and a window beyond int.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace testing_support;

namespace {

// A small trained model in dir/m, its vocabulary in dir/v (the word of id
// 1 is not UTF-8) and its corpus in dir/c.ids.
void train_small(const TempDir& dir) {
  write_file(dir / "v", "0\tapple\t2\n1\tbad\xC3(\t2\n2\tcherry\t1\n");
  write_file(dir / "c.ids", "0 1 2\n1 0\n2 2 0\n");
  RunResult r = run_cli({"train", "--corpus", "c.ids", "--vocab", "v", "--model-dir", "m", "-k", "2",
                         "--seed", "1", "--quiet"},
                        dir);
  ASSERT_EQ(r.status, 0) << r.err;
}

// Runs btm-cli with a directory as its standard input: every read of it
// fails (EISDIR), which must not be taken for an empty input.
RunResult run_with_directory_stdin(std::vector<std::string> args, const TempDir& dir) {
  args.insert(args.begin(), cli_exe());
  const std::string path = dir.path();
  return run_program(args, path, "", [path] {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) ::dup2(fd, 0);
  });
}

TEST(Input, ReadErrorOnStandardInputIsNotTheEnd) {
  TempDir dir;
  train_small(dir);
  const std::vector<std::vector<std::string>> commands = {
      {"infer", "--model-dir", "m", "--corpus", "-", "-o", "out"},
      {"train", "--corpus", "-", "--model-dir", "m2", "-k", "2"},
      {"index", "--input", "-", "--corpus", "out", "--vocab-out", "w"},
      {"evaluate", "--model-dir", "m", "--corpus", "-"},
  };
  for (const auto& args : commands) {
    RunResult r = run_with_directory_stdin(args, dir);
    EXPECT_EQ(r.status, 1) << args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("cannot read <stdin>: Is a directory"), std::string::npos)
        << args[0] << ": " << r.err;
    EXPECT_FALSE(file_exists(dir / "out")) << args[0];
    EXPECT_FALSE(file_exists(dir / "m2/model.json")) << args[0];
  }
}

TEST(Input, StandardInputNamedTwiceIsAUsageError) {
  TempDir dir;
  RunResult r = run_cli({"train", "--corpus", "-", "--vocab", "-", "--model-dir", "m"}, dir, "0\ta\t1\n");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("standard input (-) is named twice"), std::string::npos) << r.err;
  EXPECT_FALSE(file_exists(dir / "m/model.json"));
}

// A word that is not UTF-8 is written with U+FFFD in its place; the rest of
// the output stays valid JSON.
TEST(Input, JsonOutputReplacesBytesThatAreNotUtf8) {
  TempDir dir;
  train_small(dir);
  const std::vector<std::vector<std::string>> commands = {
      {"topics", "--model-dir", "m", "--vocab", "v", "--format", "json"},
      {"evaluate", "--model-dir", "m", "--corpus", "c.ids", "--vocab", "v", "--top", "3", "--format",
       "json"},
  };
  for (const auto& args : commands) {
    RunResult r = run_cli(args, dir);
    ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_NE(r.out.find("bad\xEF\xBF\xBD("), std::string::npos) << args[0] << ": " << r.out;
  }
}

// A corpus whose path is not UTF-8 trains and saves; model.json records the
// path with U+FFFD in place of the bytes that are not UTF-8.
TEST(Input, CorpusPathThatIsNotUtf8) {
  TempDir dir;
  write_file(dir / "c\xFF.ids", "0 1 2\n2 1\n");
  RunResult r = run_cli(
      {"train", "--corpus", "c\xFF.ids", "--model-dir", "m", "-k", "2", "--seed", "1", "--quiet"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json j = nlohmann::json::parse(read_file(dir / "m/model.json"));
  const std::string corpus = j["corpus"];
  EXPECT_EQ(corpus.substr(corpus.size() - 8), "c\xEF\xBF\xBD.ids");
  EXPECT_EQ(run_cli({"infer", "--model-dir", "m", "--corpus", "c\xFF.ids", "-o", "-"}, dir).status, 0);
}

// Tampered model.json: one message line naming the file, status 1.
TEST(Input, ModelJsonWithNumbersOutOfRange) {
  struct Case {
    const char* name;
    std::string from, to, message;
  };
  const Case cases[] = {
      {"alpha_overflows", "\"alpha\": 5.0", "\"alpha\": 1e999",
       "not valid JSON (a number is out of range)"},
      {"topics_overflows", "\"topics\": 2", "\"topics\": 99999999999999999999999",
       "the field \"topics\" must be an integer"},
      {"beta_negative", "\"beta\": 0.1", "\"beta\": -0.1", "the field \"beta\" must be a positive number"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    train_small(dir);
    std::string meta = read_file(dir / "m/model.json");
    size_t at = meta.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.name;
    write_file(dir / "m/model.json", meta.replace(at, c.from.size(), c.to));
    RunResult r = run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "-o", "out"}, dir);
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("m/model.json: " + c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_FALSE(file_exists(dir / "out")) << c.name;
  }
}

// What a message quotes from the input has its control bytes escaped and is
// cut short, so that a message stays one readable line.
TEST(Input, MessagesEscapeAndCapWhatTheyQuote) {
  struct Case {
    const char* name;
    std::string corpus, message;
  };
  const Case cases[] = {
      {"escape_and_bell", "0 a\x1b[2Jb\x07\n", "c.ids:1:3: \"a\\x1B[2Jb\\x07\" is not a word id"},
      {"long_token", "0 " + std::string(100, 'x') + "\n",
       "c.ids:1:3: \"" + std::string(40, 'x') + "...\" is not a word id"},
      {"bad_utf8", "x\xFF\n", "c.ids:1:1: \"x\\xFF\" is not a word id"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "c.ids", c.corpus);
    RunResult r = run_cli({"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "2"}, dir);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << c.name;
  }
}

// A window beyond every document pairs all its words: the model is the one
// of any other window that long, even when position + window overflows int.
TEST(Input, WindowBeyondIntGivesTheDefinitionsTerms) {
  TempDir dir;
  std::string corpus;
  for (int d = 0; d < 30; ++d) {
    for (int i = 0; i < 12; ++i) corpus += std::to_string((d * 7 + i * 3) % 20) + " ";
    corpus += "\n";
  }
  write_file(dir / "c.ids", corpus);
  for (const char* w : {"100", "2147483647"}) {
    RunResult r = run_cli({"train", "--corpus", "c.ids", "--model-dir", std::string("m") + w, "-k", "3",
                           "--seed", "4", "-n", "3", "--window", w, "--quiet"},
                          dir);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  EXPECT_TRUE(same_text(read_file(dir / "m2147483647/k3.pw_z"), read_file(dir / "m100/k3.pw_z")));
  RunResult a = run_cli({"evaluate", "--model-dir", "m100", "--corpus", "c.ids", "--format", "json"}, dir);
  RunResult b = run_cli({"evaluate", "--model-dir", "m2147483647", "--corpus", "c.ids", "--format", "json"},
                        dir);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(nlohmann::json::parse(a.out)["terms"], nlohmann::json::parse(b.out)["terms"]);
}

}  // namespace
