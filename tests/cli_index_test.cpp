// btm-cli index, through the built program: tokens, vocabulary order and
// filters, line alignment, applying an existing vocabulary, and its errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace testing_support;

namespace {

// One complete run: the text goes in as in.txt, and both files that come out are compared byte for
// byte, so separators, line ends and empty lines are part of what each case fixes.
struct BuildCase {
  const char* name;
  std::string text;
  // Added after the fixed input and output options. An empty list means the command's defaults,
  // stop words included.
  std::vector<std::string> options;
  std::string corpus;  // expected ids
  std::string vocab;   // expected vocabulary file
};

// Lets GoogleTest show a failing case by its name; it is found through the argument's type and so
// must stay in this namespace.
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class IndexBuild : public ::testing::TestWithParam<BuildCase> {};

TEST_P(IndexBuild, WritesCorpusAndVocabulary) {
  const BuildCase& c = GetParam();
  TempDir dir;
  write_file(dir / "in.txt", c.text);
  std::vector<std::string> args = {"index", "--input", "in.txt", "--corpus", "ids", "--vocab-out", "vocab"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  RunResult r = run_cli(args, dir);
  // Stops here on failure, since the output files might not exist and comparing them would only
  // hide the command's own error message.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "ids"), c.corpus);
  EXPECT_EQ(read_file(dir / "vocab"), c.vocab);
}

// Turns off the length and stop-word filters, so one-letter words such as "a" can be used in cases
// about counts and order.
const std::vector<std::string> kPlain = {"--min-length", "1", "--stopwords", "none"};

// The plain settings followed by a case's own options.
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
  // Upper case and a comma within a line: the entries match only if the file is lowercased and
  // split as the text is. "fish" does not occur in the text, which does no harm.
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
  // The file and the switch in all four combinations. "the" occurs twice, so where the built-in
  // list is off it takes id 0 and moves the other words up by one.
  const Case cases[] = {
      {{"--stopwords", "stop"}, "0\tdog\t1\n"},
      {{"--stopwords", "stop", "--no-default-stopwords"}, "0\tthe\t2\n1\tdog\t1\n"},
      {{}, "0\tcat\t1\n1\tdog\t1\n"},
      {{"--no-default-stopwords"}, "0\tthe\t2\n1\tcat\t1\n2\tdog\t1\n"},
  };
  // Each case gets a fresh directory, so a vocabulary left by the one before cannot satisfy the
  // check.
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
  // Printing the list needs no input, corpus or vocabulary option.
  RunResult all = run_cli({"index", "--print-stopwords", "--stopwords", "stop"}, dir);
  ASSERT_EQ(all.status, 0) << all.err;
  // The first 8 characters are the first two entries with their line ends. Together with the check
  // for the added word at the very end, this shows the file's words in the list's order, and
  // "Zebra" in lower case.
  EXPECT_EQ(all.out.substr(0, 8), "a\nabout\n");
  EXPECT_NE(all.out.find("\nthe\n"), std::string::npos);
  EXPECT_EQ(all.out.substr(all.out.size() - 6), "zebra\n");
  RunResult own = run_cli({"index", "--print-stopwords", "--stopwords", "stop", "--no-default-stopwords"},
                          dir);
  EXPECT_EQ(own.out, "zebra\n");
}

TEST(Index, StandardInputAndOutput) {
  TempDir dir;
  // The ids take standard output, so the summary has to go to the error stream; mixed into the ids
  // it would break a pipe to another command.
  RunResult r = run_cli({"index", "--input", "-", "--corpus", "-", "--vocab-out", "v"}, dir,
                        "market prices\nprices\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // "prices" occurs twice and gets id 0, "market" gets 1, so the first line reads 1 0.
  EXPECT_EQ(r.out, "1 0\n0\n");
  EXPECT_NE(r.err.find("2 documents, 3 tokens, 3 kept as ids of 2 words"), std::string::npos) << r.err;
}

TEST(Index, AppliesAnExistingVocabularyAndNeverRewritesIt) {
  TempDir dir;
  // The counts 9 and 4 do not fit the text below, so a vocabulary recounted from that text would
  // show up in the comparison.
  const std::string vocab = "0\tprice\t9\n1\tmarket\t4\n";
  write_file(dir / "v", vocab);
  write_file(dir / "in.txt", "Market price unknown\n\nzebra zebra\nprice\n");
  RunResult r = run_cli({"index", "--input", "in.txt", "--corpus", "ids", "--vocab", "v"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The second line is empty in the text and the third becomes empty because "zebra" is unknown.
  // Both are kept, so line n of the ids still belongs to line n of the text.
  EXPECT_EQ(read_file(dir / "ids"), "1 0\n\n\n0\n");
  EXPECT_EQ(read_file(dir / "v"), vocab);
  // Tokens and distinct words are counted apart: "unknown" once and "zebra" twice make 3 tokens of
  // 2 words.
  EXPECT_NE(r.err.find("dropped 3 tokens of 2 words not in v"), std::string::npos) << r.err;
}

// A vocabulary whose settings say its words were split by a rule this
// tool does not have (another rule version, not lowercased, a version
// beyond an int) is refused before any line is mapped, and nothing is written.
TEST(Index, RefusesAVocabularyOfAnotherTokenizerRule) {
  TempDir dir;
  write_file(dir / "v", "0\tprice\t9\n1\tmarket\t4\n");
  write_file(dir / "in.txt", "market price\n");
  // The settings are read from the vocabulary's name with .json added. In the last case 4294967297
  // is 2^32 + 1: cut down to 32 bits it would become 1 and pass as the supported rule, so the
  // range has to be checked before the value is narrowed.
  const struct {
    const char* settings;
    const char* message;
  } cases[] = {
      {R"({"rule_version": 2, "lowercase": true})",
       "btm-cli index: v.json: the model's words were split by tokenizer rule 2, this btm-cli splits text by "
       "rule 1\n"},
      {R"({"rule_version": 1, "lowercase": false})",
       "btm-cli index: v.json: the model's words were not lowercased (\"lowercase\": false), and this btm-cli "
       "always lowercases\n"},
      {R"({"rule_version": 4294967297, "lowercase": true})",
       "btm-cli index: v.json: the tokenizer settings need \"rule_version\" (an integer from 0 to 2147483647) "
       "and \"lowercase\" (true or false)\n"},
  };
  for (const auto& c : cases) {
    write_file(dir / "v.json", c.settings);
    RunResult r = run_cli({"index", "--input", "in.txt", "--corpus", "ids", "--vocab", "v"}, dir);
    EXPECT_EQ(r.status, 1) << c.settings;
    // The whole error output is compared, so a second message after the refusal would fail the
    // test too.
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(file_exists(dir / "ids")) << c.settings;
  }
  // The same vocabulary and text with acceptable settings go through, so the refusals above come
  // from the settings alone.
  write_file(dir / "v.json", R"({"rule_version": 1, "lowercase": true})");
  EXPECT_EQ(run_cli({"index", "--input", "in.txt", "--corpus", "ids", "--vocab", "v"}, dir).status, 0);
}

// The ids with their record, the vocabulary and its settings replace the
// earlier four together: when one of them cannot be replaced (its path is
// now a directory), all keep the earlier run's contents and no temporary
// or kept copy stays beside them.
TEST(Index, ItsOutputsAreReplacedTogetherOrNotAtAll) {
  // All outputs go to a directory of their own, so that everything left in it can be counted
  // without the input file.
  const std::vector<std::string> args = {"index",   "--input",     "in.txt", "--corpus",
                                         "out/ids", "--vocab-out", "out/v",  "--min-length",
                                         "1",       "--stopwords", "none"};
  // One run blocks the settings file and the other the vocabulary, so the failure falls on
  // different members of the set.
  for (const char* blocked : {"out/v.json", "out/v"}) {
    TempDir dir;
    std::filesystem::create_directory(dir / "out");
    write_file(dir / "in.txt", "old words\n");
    ASSERT_EQ(run_cli(args, dir).status, 0);
    std::filesystem::remove(dir / blocked);
    // The directory gets a child so that it is not empty: a rename cannot put a file in the place
    // of a directory.
    std::filesystem::create_directories(dir / blocked + "/x");
    // Taken after the path was blocked but before the leftovers are planted, so it describes the
    // state the failed run has to restore.
    const auto before = directory_files(dir / "out");
    // What a run killed between its renames kept of the earlier files goes.
    write_file(dir / "out/.ids.old-Xy12Z9", "old");
    write_file(dir / "out/.v.json.old-Ab34Cd", "old");
    // Other words than in the first run, so a single output that was replaced after all would
    // differ from the snapshot.
    write_file(dir / "in.txt", "new text entirely\n");
    RunResult r = run_cli(args, dir);
    EXPECT_EQ(r.status, 1) << blocked;
    EXPECT_NE(r.err.find("cannot replace " + std::string(blocked) +
                         ": Is a directory (no output was changed)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(directory_files(dir / "out"), before) << blocked;
    // Counts the direct entries, names with a leading dot included. The blocking directory is one
    // of the four and its child is not counted.
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "out")) entries += e.exists();
    EXPECT_EQ(entries, 4u) << blocked;  // ids, ids.json, v, v.json: nothing hidden beside them
  }
}

// One failing command line. Wrong or conflicting options end with status 2, files that cannot be
// opened or parsed with status 1.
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
  // A case with an empty vocab gets no file v at all; the test cannot express an empty vocabulary
  // file.
  if (!c.vocab.empty()) write_file(dir / "v", c.vocab);
  std::vector<std::string> args = {"index"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunResult r = run_cli(args, dir);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  // Holds for every case, including those where the fault lies in the vocabulary and not in the
  // options: no ids file may be left behind.
  EXPECT_FALSE(file_exists(dir / "ids"));
}

// The two options a valid run needs besides the choice of vocabulary; cases about a missing or
// different input spell out their arguments instead.
const std::vector<std::string> kIO = {"--input", "in.txt", "--corpus", "ids"};

std::vector<std::string> io(std::vector<std::string> more) {
  more.insert(more.begin(), kIO.begin(), kIO.end());
  return more;
}

// Vocabulary faults are reported with file and line. An id must equal its line's position counted
// from 0, so the second line has to hold 1 and a 2 there is refused. A repeated word is refused
// because it would stand for two ids at once. For --max-df the value 1.5 is neither a whole count
// nor a share of at most 1, so it is refused and not rounded.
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
        ErrorCase{
            "missing_input_option", {"--corpus", "ids", "--vocab-out", "w"}, "", 2, "--input is required"},
        ErrorCase{"standard_input_named_twice",
                  {"--input", "-", "--corpus", "ids", "--vocab-out", "w", "--stopwords", "-"},
                  "",
                  2,
                  "standard input (-) is named twice; only one input can read it"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
