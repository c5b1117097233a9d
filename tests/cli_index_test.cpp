// btm-cli index, through the built program: tokens, vocabulary order and
// filters, line alignment, applying an existing vocabulary, and its errors.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace testing_support;

namespace {

struct BuildCase {
  const char* name;
  std::string text;
  std::vector<std::string> options;
  std::string corpus;  // expected ids
  std::string vocab;   // expected vocabulary file
};

void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class IndexBuild : public ::testing::TestWithParam<BuildCase> {};

// Both rules split these texts alike.
TEST_P(IndexBuild, WritesCorpusAndVocabulary) {
  const BuildCase& c = GetParam();
  for (const char* rule : {"1", "2"}) {
    TempDir dir;
    write_file(dir / "in.txt", c.text);
    std::vector<std::string> args = {"index",       "--input", "in.txt",      "--corpus", "ids",
                                     "--vocab-out", "vocab",   "--tokenizer", rule};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = run_cli(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "ids"), c.corpus) << "rule " << rule;
    EXPECT_EQ(read_file(dir / "vocab"), c.vocab) << "rule " << rule;
  }
}

// Text that the rules split differently: rule 1 lowercases ASCII letters
// only and ends words at ASCII marks alone; rule 2 folds every script.
TEST(Index, TheRuleChosenSplitsTheTextAndIsRecorded) {
  const std::string text =
      "CAF\u00c9 caf\u00e9 \u201cquoted\u201d \u041c\u043e\u0441\u043a\u0432\u0430 3.14 \U0001F600\n";
  const struct {
    std::vector<std::string> options;
    std::string vocab;
    std::vector<std::string> keys;  // of VOCAB.json beyond rule 1's
  } cases[] = {
      {{"--tokenizer", "1"},
       "0\t3.14\t1\n1\tcaf\u00c9\t1\n2\tcaf\u00e9\t1\n3\t\u041c\u043e\u0441\u043a\u0432\u0430\t1\n"
       "4\t\u201cquoted\u201d\t1\n5\t\U0001F600\t1\n",
       {}},
      {{},
       "0\tcaf\u00e9\t2\n1\t3.14\t1\n2\tquoted\t1\n3\t\u043c\u043e\u0441\u043a\u0432\u0430\t1\n4\t\U0001F600\t1\n",
       {"emoji", "numbers"}},
      {{"--no-numbers", "--no-emoji"},
       "0\tcaf\u00e9\t2\n1\tquoted\t1\n2\t\u043c\u043e\u0441\u043a\u0432\u0430\t1\n",
       {"emoji", "numbers"}},
      {{"--phrases"},
       "0\tcaf\u00e9\t2\n1\t3.14\t1\n2\tquoted\t1\n3\t\u043c\u043e\u0441\u043a\u0432\u0430\t1\n4\t\U0001F600\t1\n",
       {"emoji", "numbers", "phrase_min_count", "phrase_threshold", "phrase_words", "phrases"}},
  };
  const std::vector<std::string> rule_one_keys = {
      "default_stopwords", "documents", "input",      "lowercase",    "max_df",         "max_vocab",
      "min_count",         "min_df",    "min_length", "rule_version", "stopword_count", "stopwords_file"};
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / "in.txt", text);
    std::vector<std::string> args = {"index",       "--input", "in.txt",       "--corpus", "ids",
                                     "--vocab-out", "v",       "--min-length", "1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = run_cli(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string trace = testing::PrintToString(c.options);
    EXPECT_EQ(read_file(dir / "v"), c.vocab) << trace;
    const nlohmann::json j = nlohmann::json::parse(read_file(dir / "v.json"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items())
      if (std::find(rule_one_keys.begin(), rule_one_keys.end(), key) == rule_one_keys.end())
        keys.push_back(key);
    EXPECT_EQ(keys, c.keys) << trace;
    const int rule = c.options == std::vector<std::string>{"--tokenizer", "1"} ? 1 : 2;
    EXPECT_EQ(j["rule_version"], rule) << trace;
  }
}

// An emoji is one character, yet under rule 2 no --min-length drops it
// (only --no-emoji does); rule 1 keeps no such exception.
TEST(Index, EmojiAreNeverTooShortUnderRuleTwo) {
  const struct {
    std::vector<std::string> options;
    std::string vocab;
  } cases[] = {
      {{}, "0\tgood\t1\n1\t\U0001F44D\U0001F3FD\t1\n2\t\U0001F600\t1\n"},
      {{"--min-length", "3"}, "0\tgood\t1\n1\t\U0001F44D\U0001F3FD\t1\n2\t\U0001F600\t1\n"},
      {{"--no-emoji"}, "0\tgood\t1\n"},
      // Two characters: the hand and its skin tone.
      {{"--tokenizer", "1"}, "0\tgood\t1\n1\t\U0001F44D\U0001F3FD\t1\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / "in.txt", "\U0001F600 good \U0001F44D\U0001F3FD a\n");
    std::vector<std::string> args = {"index", "--input", "in.txt", "--corpus", "ids", "--vocab-out", "v"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = run_cli(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "v"), c.vocab) << testing::PrintToString(c.options);
  }
}

// Phrases are joined in the ids index writes, recorded, and joined again
// when the vocabulary is applied to text: the same text gives the same ids.
TEST(Index, PhrasesAreRecordedAndJoinedInNewText) {
  TempDir dir;
  // Of 50 tokens: real time 12 times (time 13), strategy game 6 (each word
  // 6); time and the words after it 2 times, below the minimum count.
  std::string text;
  for (int i = 0; i < 6; ++i) text += "real time and strategy game\n";
  for (const char* w : {"news", "sports", "music"})
    text += std::string("real time ") + w + "\nreal time " + w + "\n";
  text += "time alone\n";
  write_file(dir / "in.txt", text);
  RunResult r = run_cli({"index", "--input", "in.txt", "--corpus", "ids", "--vocab-out", "v", "--phrases",
                         "--phrase-min-count", "6"},
                        dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(read_file(dir / "v.json"));
  EXPECT_EQ(j["phrases"].dump(), R"([[["real","time"],["strategy","game"]]])");
  EXPECT_EQ(j["phrase_min_count"], 6);
  EXPECT_EQ(j["phrase_threshold"], 0.5);
  EXPECT_EQ(j["phrase_words"], 2);
  EXPECT_EQ(read_file(dir / "v"),
            "0\treal_time\t12\n1\tstrategy_game\t6\n2\tmusic\t2\n3\tnews\t2\n4\tsports\t2\n5\talone\t1\n"
            "6\ttime\t1\n");
  EXPECT_EQ(read_file(dir / "ids").substr(0, 10), "0 1\n0 1\n0 ");
  EXPECT_EQ(read_file(dir / "ids").substr(read_file(dir / "ids").size() - 8), "0 2\n6 5\n");
  r = run_cli({"index", "--input", "in.txt", "--corpus", "again", "--vocab", "v"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "again"), read_file(dir / "ids"));
}

// A user's stop words in any script and case are folded as the text is:
// "\u00c9T\u00c9" leaves out "\u00e9t\u00e9", "STRASSE" "stra\u00dfe".
TEST(Index, StopWordsAreFoldedByTheRule) {
  TempDir dir;
  write_file(dir / "stop", "\u00c9T\u00c9 STRASSE\n\u041c\u041e\u0421\u041a\u0412\u0410, Caf\u00e9\n");
  write_file(dir / "in.txt",
             "\u00e9t\u00e9 stra\u00dfe \u043c\u043e\u0441\u043a\u0432\u0430 cafe\u0301 kept\n");
  RunResult two = run_cli({"index", "--print-stopwords", "--stopwords", "stop", "--no-default-stopwords"},
                          dir);
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.out, "caf\u00e9\nstrasse\n\u00e9t\u00e9\n\u043c\u043e\u0441\u043a\u0432\u0430\n");
  RunResult one = run_cli({"index", "--print-stopwords", "--stopwords", "stop", "--no-default-stopwords",
                           "--tokenizer", "1"},
                          dir);
  EXPECT_EQ(one.out, "caf\u00e9\nstrasse\n\u00c9t\u00c9\n\u041c\u041e\u0421\u041a\u0412\u0410\n");
  RunResult r = run_cli(
      {"index", "--input", "in.txt", "--corpus", "ids", "--vocab-out", "v", "--stopwords", "stop"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "v"), "0\tkept\t1\n");
}

const std::vector<std::string> kPlain = {"--min-length", "1", "--stopwords", "none"};

std::vector<std::string> plain(std::vector<std::string> more) {
  more.insert(more.begin(), kPlain.begin(), kPlain.end());
  return more;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexBuild,
    ::testing::Values(
        BuildCase{"ids_by_descending_count_lines_kept", "Apples, apples; PEARS!\n\npears apples kiwi\n",
                  kPlain, "0 0 1\n\n1 0 2\n", "0\tapples\t3\n1\tpears\t2\n2\tkiwi\t1\n"},
        BuildCase{"equal_counts_in_byte_order", "b a c\n", kPlain, "1 0 2\n",
                  "0\ta\t1\n1\tb\t1\n2\tc\t1\n"},
        BuildCase{"min_count_drops_rare_words", "a a b\nb c\n", plain({"--min-count", "2"}), "0 0 1\n1\n",
                  "0\ta\t2\n1\tb\t2\n"},
        BuildCase{"max_vocab_keeps_the_most_frequent", "a a b\nb b c\n", plain({"--max-vocab", "1"}),
                  "0\n0 0\n", "0\tb\t3\n"},
        BuildCase{"english_stop_words",
                  "The cat and THE hat.\n",
                  {"--min-length", "1"},
                  "0 1\n",
                  "0\tcat\t1\n1\that\t1\n"},
        BuildCase{"min_length_counts_characters",
                  "ox cat 東京 é\n",
                  {"--min-length", "2", "--stopwords", "none"},
                  "1 0 2\n",
                  "0\tcat\t1\n1\tox\t1\n2\t東京\t1\n"},
        BuildCase{"punctuation_splits_utf8_stays", "e-mail, Naïve naïve (mail)\n", kPlain, "1 0 0 2\n",
                  "0\tnaïve\t2\n1\te-mail\t1\n2\tmail\t1\n"},
        BuildCase{"last_line_without_newline_and_crlf", "x y\r\n\r\ny", kPlain, "1 0\n\n0\n",
                  "0\ty\t2\n1\tx\t1\n"},
        BuildCase{"only_stop_words_gives_empty_lines", "the and\nof\n", {}, "\n\n", ""},
        BuildCase{"min_df_counts_documents_not_tokens", "a a a b\nb c\nc\n", plain({"--min-df", "2"}),
                  "0\n0 1\n1\n", "0\tb\t2\n1\tc\t2\n"},
        BuildCase{"max_df_share_of_documents", "a b\na c\na d\nb\n", plain({"--max-df", "0.5"}),
                  "0\n1\n2\n0\n", "0\tb\t2\n1\tc\t1\n2\td\t1\n"},
        BuildCase{"max_df_count_then_max_vocab", "a b\na c c\na d\nb\n",
                  plain({"--max-df", "2", "--max-vocab", "2"}), "0\n1 1\n\n0\n", "0\tb\t2\n1\tc\t2\n"},
        BuildCase{"tokens_with_joining_marks", "C++ or c#? node.js, x86_64 and utf-8.\n", kPlain,
                  "2 4 1 3 6 0 5\n",
                  "0\tand\t1\n1\tc#\t1\n2\tc++\t1\n3\tnode.js\t1\n4\tor\t1\n5\tutf-8\t1\n6\tx86_64\t1\n"},
        BuildCase{"byte_order_mark_dropped", "\xEF\xBB\xBFmarket market\n", kPlain, "0 0\n",
                  "0\tmarket\t2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Index, StopWordFileIsTokenizedLikeTheText) {
  TempDir dir;
  write_file(dir / "in.txt", "Cat dog bird\n");
  write_file(dir / "stop", "CAT\nbird, fish\n");
  RunResult r = run_cli(
      {"index", "--input", "in.txt", "--corpus", "ids", "--vocab-out", "v", "--stopwords", "stop"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "v"), "0\tdog\t1\n");
}

// A file of stop words adds to the built-in list; --no-default-stopwords
// keeps only the file's; --print-stopwords shows the list in use.
TEST(Index, StopWordFileAddsToTheBuiltInList) {
  struct Case {
    std::vector<std::string> options;
    std::string vocab;
  };
  const Case cases[] = {
      {{"--stopwords", "stop"}, "0\tdog\t1\n"},
      {{"--stopwords", "stop", "--no-default-stopwords"}, "0\tthe\t2\n1\tdog\t1\n"},
      {{}, "0\tcat\t1\n1\tdog\t1\n"},
      {{"--no-default-stopwords"}, "0\tthe\t2\n1\tcat\t1\n2\tdog\t1\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "in.txt", "The cat, the dog\n");
    write_file(dir / "stop", "cat\n");
    std::vector<std::string> args = {"index",       "--input", "in.txt",       "--corpus", "ids",
                                     "--vocab-out", "v",       "--min-length", "1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = run_cli(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "v"), c.vocab) << c.options.size();
  }
  TempDir dir;
  write_file(dir / "stop", "Zebra\n");
  RunResult all = run_cli({"index", "--print-stopwords", "--stopwords", "stop"}, dir);
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out.substr(0, 8), "a\nabout\n");
  EXPECT_NE(all.out.find("\nthe\n"), std::string::npos);
  EXPECT_EQ(all.out.substr(all.out.size() - 6), "zebra\n");
  RunResult own = run_cli({"index", "--print-stopwords", "--stopwords", "stop", "--no-default-stopwords"},
                          dir);
  EXPECT_EQ(own.out, "zebra\n");
}

TEST(Index, StandardInputAndOutput) {
  TempDir dir;
  RunResult r = run_cli({"index", "--input", "-", "--corpus", "-", "--vocab-out", "v"}, dir,
                        "market prices\nprices\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1 0\n0\n");
  EXPECT_NE(r.err.find("2 documents, 3 tokens, 3 kept as ids of 2 words"), std::string::npos) << r.err;
}

TEST(Index, AppliesAnExistingVocabularyAndNeverRewritesIt) {
  TempDir dir;
  const std::string vocab = "0\tprice\t9\n1\tmarket\t4\n";
  write_file(dir / "v", vocab);
  write_file(dir / "in.txt", "Market price unknown\n\nzebra zebra\nprice\n");
  RunResult r = run_cli({"index", "--input", "in.txt", "--corpus", "ids", "--vocab", "v"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "ids"), "1 0\n\n\n0\n");
  EXPECT_EQ(read_file(dir / "v"), vocab);
  EXPECT_NE(r.err.find("dropped 3 tokens of 2 words not in v"), std::string::npos) << r.err;
}

// A vocabulary whose settings say its words were split by a rule this
// tool does not have (another rule version, not lowercased, a version
// beyond an int) is refused before any line is mapped, and nothing is written.
TEST(Index, RefusesAVocabularyOfAnotherTokenizerRule) {
  TempDir dir;
  write_file(dir / "v", "0\tprice\t9\n1\tmarket\t4\n");
  write_file(dir / "in.txt", "market price\n");
  const struct {
    const char* settings;
    const char* message;
  } cases[] = {
      {R"({"rule_version": 3, "lowercase": true})",
       "btm-cli index: v.json: the model's words were split by tokenizer rule 3, this btm-cli has rules 1 "
       "and 2\n"},
      {R"({"rule_version": 0, "lowercase": true})",
       "btm-cli index: v.json: the model's words were split by tokenizer rule 0, this btm-cli has rules 1 "
       "and 2\n"},
      {R"({"rule_version": 1, "lowercase": false})",
       "btm-cli index: v.json: the model's words were not lowercased (\"lowercase\": false), and this btm-cli "
       "always lowercases\n"},
      {R"({"rule_version": 4294967297, "lowercase": true})",
       "btm-cli index: v.json: the tokenizer settings need \"rule_version\" (an integer from 0 to 2147483647) "
       "and \"lowercase\" (true or false)\n"},
      {R"({"rule_version": 1, "lowercase": true, "documents": -5})",
       "btm-cli index: v.json: the setting \"documents\" must be a whole number of 0 or more\n"},
      {R"({"rule_version": 1, "lowercase": true, "stopword_count": 1e3})",
       "btm-cli index: v.json: the setting \"stopword_count\" must be a whole number of 0 or more\n"},
  };
  for (const auto& c : cases) {
    write_file(dir / "v.json", c.settings);
    RunResult r = run_cli({"index", "--input", "in.txt", "--corpus", "ids", "--vocab", "v"}, dir);
    EXPECT_EQ(r.status, 1) << c.settings;
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(file_exists(dir / "ids")) << c.settings;
  }
  write_file(dir / "v.json", R"({"rule_version": 1, "lowercase": true})");
  EXPECT_EQ(run_cli({"index", "--input", "in.txt", "--corpus", "ids", "--vocab", "v"}, dir).status, 0);
}

// The ids with their record, the vocabulary and its settings replace the
// earlier four together: when one of them cannot be replaced (its path is
// now a directory), all keep the earlier run's contents and no temporary
// or kept copy stays beside them.
TEST(Index, ItsOutputsAreReplacedTogetherOrNotAtAll) {
  const std::vector<std::string> args = {"index",   "--input",     "in.txt", "--corpus",
                                         "out/ids", "--vocab-out", "out/v",  "--min-length",
                                         "1",       "--stopwords", "none"};
  for (const char* blocked : {"out/v.json", "out/v"}) {
    TempDir dir;
    std::filesystem::create_directory(dir / "out");
    write_file(dir / "in.txt", "old words\n");
    ASSERT_EQ(run_cli(args, dir).status, 0);
    std::filesystem::remove(dir / blocked);
    std::filesystem::create_directories(dir / blocked + "/x");
    const auto before = directory_files(dir / "out");
    // What a run killed between its renames kept of the earlier files goes.
    write_file(dir / "out/.ids.old-Xy12Z9", "old");
    write_file(dir / "out/.v.json.old-Ab34Cd", "old");
    write_file(dir / "in.txt", "new text entirely\n");
    RunResult r = run_cli(args, dir);
    EXPECT_EQ(r.status, 1) << blocked;
    EXPECT_NE(r.err.find("cannot replace " + std::string(blocked) +
                         ": Is a directory (no output was changed)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(directory_files(dir / "out"), before) << blocked;
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "out")) entries += e.exists();
    EXPECT_EQ(entries, 4u) << blocked;  // ids, ids.json, v, v.json: nothing hidden beside them
  }
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  std::string vocab;  // written to the file "v" when not empty
  int status;
  std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class IndexError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(IndexError, ReportsAndExits) {
  const ErrorCase& c = GetParam();
  TempDir dir;
  write_file(dir / "in.txt", "some text\n");
  if (!c.vocab.empty()) write_file(dir / "v", c.vocab);
  std::vector<std::string> args = {"index"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunResult r = run_cli(args, dir);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_FALSE(file_exists(dir / "ids"));
}

const std::vector<std::string> kIO = {"--input", "in.txt", "--corpus", "ids"};

std::vector<std::string> io(std::vector<std::string> more) {
  more.insert(more.begin(), kIO.begin(), kIO.end());
  return more;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexError,
    ::testing::Values(
        ErrorCase{"no_vocabulary_option", kIO, "", 2, "give --vocab-out FILE to build a vocabulary"},
        ErrorCase{"both_vocabulary_options", io({"--vocab", "v", "--vocab-out", "w"}), "0\ta\t1\n", 2,
                  "excludes"},
        ErrorCase{"filter_with_applied_vocabulary", io({"--vocab", "v", "--min-count", "2"}), "0\ta\t1\n",
                  2, "--vocab excludes --min-count"},
        ErrorCase{"missing_input",
                  {"--input", "nope.txt", "--corpus", "ids", "--vocab-out", "w"},
                  "",
                  1,
                  "cannot open nope.txt: No such file or directory"},
        ErrorCase{"missing_stop_word_file", io({"--vocab-out", "w", "--stopwords", "nofile"}), "", 1,
                  "--stopwords: cannot open nofile"},
        ErrorCase{"bad_min_length", io({"--vocab-out", "w", "--min-length", "0"}), "", 2, "--min-length"},
        ErrorCase{"vocabulary_id_out_of_order", io({"--vocab", "v"}), "0\ta\t1\n2\tb\t1\n", 1,
                  "v:2: expected the id 1, found \"2\""},
        ErrorCase{"vocabulary_two_fields", io({"--vocab", "v"}), "0\ta\n", 1,
                  "v:1: expected three tab-separated fields"},
        ErrorCase{"vocabulary_empty_word", io({"--vocab", "v"}), "0\t\t1\n", 1, "v:1: the word is empty"},
        ErrorCase{"vocabulary_bad_count", io({"--vocab", "v"}), "0\ta\t-3\n", 1,
                  "v:1: the count \"-3\" is not a non-negative integer"},
        ErrorCase{"vocabulary_repeated_word", io({"--vocab", "v"}), "0\ta\t2\n1\ta\t1\n", 1,
                  "v:2: the word \"a\" appears twice (ids 0 and 1)"},
        ErrorCase{"max_df_zero", io({"--vocab-out", "w", "--max-df", "0"}), "", 2,
                  "--max-df must be a count of documents or a share in (0, 1], not \"0\""},
        ErrorCase{"max_df_share_above_one", io({"--vocab-out", "w", "--max-df", "1.5"}), "", 2,
                  "--max-df must be"},
        ErrorCase{"max_df_text", io({"--vocab-out", "w", "--max-df", "half"}), "", 2, "--max-df must be"},
        ErrorCase{"min_df_zero", io({"--vocab-out", "w", "--min-df", "0"}), "", 2, "--min-df"},
        ErrorCase{"unknown_rule", io({"--vocab-out", "w", "--tokenizer", "3"}), "", 2,
                  "--tokenizer: 3 not in {1,2}"},
        ErrorCase{"no_numbers_with_rule_one", io({"--vocab-out", "w", "--tokenizer", "1", "--no-numbers"}),
                  "", 2, "btm-cli index: --no-numbers and --no-emoji are settings of --tokenizer 2"},
        ErrorCase{"phrase_words_four", io({"--vocab-out", "w", "--phrases", "--phrase-words", "4"}), "", 2,
                  "--phrase-words: Value 4 not in range 2 to 3"},
        ErrorCase{"phrases_with_applied_vocabulary", io({"--vocab", "v", "--phrases"}), "0\ta\t1\n", 2,
                  "--vocab excludes --phrases"},
        ErrorCase{
            "missing_input_option", {"--corpus", "ids", "--vocab-out", "w"}, "", 2, "--input is required"},
        ErrorCase{"standard_input_named_twice",
                  {"--input", "-", "--corpus", "ids", "--vocab-out", "w", "--stopwords", "-"},
                  "",
                  2,
                  "standard input (-) is named twice; only one input can read it"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
