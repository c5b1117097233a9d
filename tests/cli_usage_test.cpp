// btm-cli's command line: help and version, live defaults in the help, and
// exit status 2 for usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace testing_support;

namespace {

// Checks how btm-cli reads its command line: help and version go to standard output with status 0,
// a usage error to standard error with status 2. This helper puts the program's path before the
// arguments and starts it in a new temporary directory on each call, so the file names in the
// error cases have nothing behind them and the error has to come from the arguments alone. Two
// tables of cases feed the parameterised tests. The last test needs a real corpus and a trained
// model, so it keeps a directory of its own.
RunResult cli(std::vector<std::string> args) {
  TempDir dir;
  args.insert(args.begin(), cli_exe());
  return run_program(args, dir.path());
}

TEST(Usage, VersionAndToolHelp) {
  RunResult v = cli({"--version"});
  EXPECT_EQ(v.status, 0);
  // With a start position of 0, rfind can match only at the beginning, so this is a prefix test
  // that leaves the version number open.
  EXPECT_EQ(v.out.rfind("btm-cli ", 0), 0u) << v.out;
  RunResult h = cli({"--help"});
  EXPECT_EQ(h.status, 0);
  for (const char* sub : {"index", "train", "infer", "topics", "evaluate", "summary", "report"})
    EXPECT_NE(h.out.find(std::string("  ") + sub), std::string::npos) << sub;
}

struct HelpCase {
  // Used as the argument, as the word after btm-cli in the usage line and as the test's name, so
  // it may hold only letters, digits and underscores.
  const char* command;
  std::vector<std::string> shown;  // option texts with their live defaults
};

// GoogleTest finds PrintTo through the namespace of its argument, so it has to stay beside
// HelpCase; without it a failing case would be shown as raw bytes.
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.command; }

class SubcommandHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(SubcommandHelp, ShowsUsageAndDefaults) {
  RunResult r = cli({GetParam().command, "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(std::string("Usage: btm-cli ") + GetParam().command), std::string::npos) << r.out;
  // A substring search, so the order of the texts is free, but range and default must match to the
  // character. If the default of --topics became 60, the text ending in ]=50 would no longer be
  // found, and the case would have to change with it.
  for (const auto& s : GetParam().shown) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SubcommandHelp,
    ::testing::Values(
        HelpCase{"index",
                 {"--min-length INT:INT in [1 - 1000000]=2", "--stopwords FILE", "--min-df", "--max-df X",
                  "--no-default-stopwords", "--print-stopwords",
                  "One of . _ - between two such characters joins them", "Rule 1 (ASCII)",
                  "Rule 2 (Unicode)", "--tokenizer INT:{1,2}=2", "--no-numbers", "--no-emoji", "--phrases",
                  "--phrase-words", "--phrase-min-count INT:INT in [1 - 9223372036854775807]=5",
                  "--phrase-threshold", "ln(n(ab) N / (n(a) n(b))) / -ln(n(ab) / N)"}},
        HelpCase{"train",
                 {"--topics INT:INT in [1 - 1000000]=50", "--alpha FLOAT:POSITIVE=5",
                  "--beta FLOAT:POSITIVE=0.1", "=5", "--save-every", "=100", "--window", "=15"}},
        HelpCase{"infer", {"--mode TEXT:{sum_b,sub_w,mix,em}=sub_w"}},
        HelpCase{"topics",
                 {"--top INT:INT in [1 - 1000000]=10", "--format TEXT:{text,tsv,json}=text", "--docs N",
                  "--texts FILE", "[default: sub_w]"}},
        HelpCase{"evaluate", {"--format TEXT:{text,json}=text", "UMass"}},
        HelpCase{"summary",
                 {"--top INT:INT in [1 - 1000000]=10", "--format TEXT:{text,json}=text", "--vocab FILE"}},
        HelpCase{"report",
                 {"--top INT:INT in [1 - 1000]=30", "--output FILE", "--texts FILE",
                  "--docs INT:INT in [1 - 1000]=10", "Writes one HTML file"}}),
    [](const auto& info) { return std::string(info.param.command); });

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageError : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageError, ExitsWithStatus2) {
  RunResult r = cli(GetParam().args);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
}

// An option given in its short form is reported by its long name: -k 5x must name --topics, and -n
// -1 must name --iterations. The text for unknown_subcommand spells out the list of subcommands,
// so adding, removing or reordering one means changing it here.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageError,
    ::testing::Values(
        UsageCase{"no_subcommand", {}, "A subcommand is required"},
        UsageCase{
            "unknown_subcommand",
            {"fit"},
            "unknown subcommand \"fit\" (index, train, tune, infer, topics, evaluate, summary, report, trends, export)"},
        UsageCase{"missing_required_option", {"train", "--corpus", "c"}, "--model-dir is required"},
        UsageCase{"option_without_value", {"infer", "--model-dir"}, "--model-dir"},
        UsageCase{"integer_with_trailing_text",
                  {"train", "--corpus", "c", "--model-dir", "m", "-k", "5x"},
                  "--topics"},
        UsageCase{"negative_iterations",
                  {"train", "--corpus", "c", "--model-dir", "m", "-n", "-1"},
                  "--iterations"},
        // Every integer option reads whole decimal text only: CLI11 alone
        // took hexadecimal, binary and octal and a leading blank.
        UsageCase{"integer_in_hexadecimal",
                  {"train", "--corpus", "c", "--model-dir", "m", "-k", "0x10"},
                  "--topics: must be a whole number, not \"0x10\""},
        UsageCase{"integer_after_a_blank",
                  {"infer", "--model-dir", "m", "--corpus", "c", "--threads", " 2"},
                  "--threads: must be a whole number, not \" 2\""},
        UsageCase{"integer_in_binary",
                  {"index", "--input", "-", "--corpus", "-", "--vocab-out", "v", "--min-count", "0b11"},
                  "--min-count: must be a whole number, not \"0b11\""},
        UsageCase{"count_in_hexadecimal",
                  {"infer", "--model-dir", "m", "--corpus", "c", "--top-topics", "0x10"},
                  "--top-topics: must be a whole number, not \"0x10\""},
        UsageCase{"empty_max_df",
                  {"index", "--input", "-", "--corpus", "-", "--vocab-out", "v", "--max-df", ""},
                  "--max-df: needs a count or a share, not an empty value"},
        UsageCase{"integer_with_an_exponent",
                  {"topics", "--model-dir", "m", "--top", "1e1"},
                  "--top: must be a whole number, not \"1e1\""},
        UsageCase{"vocab_out_to_stdout",
                  {"index", "--input", "-", "--corpus", "-", "--vocab-out", "-"},
                  "--vocab-out needs a file name"}),
    [](const auto& info) { return std::string(info.param.name); });

// A leading zero is decimal, not octal: -k 010 trains ten topics.
TEST(Usage, ALeadingZeroIsDecimal) {
  // Created here and not through cli(), because model.json has to be read from the same directory
  // after the run.
  TempDir dir;
  write_file(dir / "c", "0 1 2\n1 2 3\n");
  RunResult r = run_cli({"train", "--corpus", "c", "--model-dir", "m", "-k", "010", "-n", "1", "-q"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // Read as octal, 010 would be 8. The comma closes the number, so a value such as 100 does not
  // match; one iteration is enough, since only the stored topic count is checked.
  EXPECT_NE(read_file(dir / "m/model.json").find("\"topics\": 10,"), std::string::npos);
}

}  // namespace
