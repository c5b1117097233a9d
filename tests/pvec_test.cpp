// Pvec: text form, normalisation, readers, bounds-reporting element access
// and the file writer.
#include "src/pvec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using testing_support::regex_literal;
using testing_support::stdout_to_stderr;
using testing_support::TempDir;

// The elements are set one by one through the modifiable operator[], which takes an int index,
// hence the cast.
Pvec<double> Vec(const std::vector<double>& v) {
  Pvec<double> p;
  p.resize(v.size());
  for (size_t i = 0; i < v.size(); ++i) p[static_cast<int>(i)] = v[i];
  return p;
}

// Results are compared as std::vector, which has an element-wise == and which GoogleTest can print
// on failure.
std::vector<double> Values(const Pvec<double>& p) { return p.to_vector(); }

// ---- text form -------------------------------------------------------------

struct TextCase {
  const char* name;
  double value;
  const char* text;
};

// The form depends on the decimal exponent: 100000 has exponent 5 and stays plain, 1000000 has
// exponent 6 and changes to 1e+06. At the small end, 0.0001 has exponent -4 and is the last power
// of ten written plainly.
TEST(PvecStr, EachValueInDefaultStreamFormatFollowedByDelimiter) {
  const TextCase cases[] = {
      {"integer", 2, "2"},
      {"half", 0.5, "0.5"},
      {"third", 1.0 / 3.0, "0.333333"},
      {"1e-4 stays plain", 0.0001, "0.0001"},
      {"below 1e-4 goes exponent", 0.00001234, "1.234e-05"},
      {"100000 stays plain", 100000, "100000"},
      {"1e6 goes exponent", 1000000, "1e+06"},
      {"rounded to 6 digits", 1234567, "1.23457e+06"},
      {"negative zero", -0.0, "-0"},
      {"negative", -0.25, "-0.25"},
      {"written and read back loses digits", 0.123456789, "0.123457"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Vec({c.value}).str(' '), std::string(c.text) + " ") << c.name;
  }
}

// The delimiter closes each element instead of standing between them, so an empty vector gives an
// empty string and not a lone delimiter.
TEST(PvecStr, SeveralValuesEndWithDelimiterAndNoLineEnd) {
  EXPECT_EQ(Vec({0.5, 2}).str(' '), "0.5 2 ");
  EXPECT_EQ(Vec({1, 2, 3}).str(','), "1,2,3,");
  EXPECT_EQ(Pvec<double>().str(' '), "");
}

// ---- sum and normalize -------------------------------------------------------

TEST(PvecSum, AddsInIndexOrderAndEmptyIsZero) {
  EXPECT_EQ(Pvec<double>().sum(), 0.0);
  // 1e16 + 1 + 1 in this order loses both ones; any reordering keeps them.
  EXPECT_EQ(Vec({1e16, 1, 1}).sum(), 1e16);
  // Doubles near 1e16 are 2 apart, so a single 1 added there is rounded away. Here 1 + 1 = 2 is
  // formed first, and that is large enough to survive.
  EXPECT_EQ(Vec({1, 1, 1e16}).sum(), 1e16 + 2);
}

struct NormCase {
  const char* name;
  std::vector<double> in;
  double smoother;
  std::vector<double> out;
};

// Each element becomes (x + smoother) / (sum + n * smoother). With {1, 3} and smoother 1 the
// divisor is 4 + 2 = 6, giving 2/6 and 4/6. Four zeros with 0.5 give 0.5 / 2 = 0.25 each. Only the
// sum must not be negative; a single element may be.
TEST(PvecNormalize, CasesWithAndWithoutSmoother) {
  const NormCase cases[] = {
      {"divide by sum", {1, 3}, 0, {0.25, 0.75}},
      {"additive smoothing", {1, 3}, 1, {2.0 / 6.0, 4.0 / 6.0}},
      {"zeros with smoother become uniform", {0, 0, 0, 0}, 0.5, {0.25, 0.25, 0.25, 0.25}},
      {"negative element with positive sum", {-1, 3}, 0, {-0.5, 1.5}},
      {"empty stays empty", {}, 0, {}},
  };
  for (const auto& c : cases) {
    Pvec<double> p = Vec(c.in);
    p.normalize(c.smoother);
    // ASSERT ends the test here on a wrong size, because the loop below would otherwise index p
    // beyond its end.
    ASSERT_EQ(p.size(), c.out.size()) << c.name;
    for (size_t i = 0; i < c.out.size(); ++i)
      EXPECT_DOUBLE_EQ(p[static_cast<int>(i)], c.out[i]) << c.name << " element " << i;
  }
}

// A sum of zero passes the s>=0 check, and each element becomes 0 / 0. The result needs isnan
// because a NaN compares unequal even to itself.
TEST(PvecNormalize, ZerosWithoutSmootherGiveNaNAndNoReport) {
  Pvec<double> p = Vec({0, 0, 0});
  testing::internal::CaptureStdout();
  p.normalize(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  for (double v : Values(p)) EXPECT_TRUE(std::isnan(v));
}

TEST(PvecNormalizeDeathTest, NegativeSumStops) {
  EXPECT_DEATH(
      {
        Pvec<double> p = Vec({-3, 1});
        p.normalize(0);
      },
      "Assertion failed: " + regex_literal("s>=0") + ", file src/pvec\\.h, line [0-9]+");
}

// A comparison with NaN is false, so s>=0 fails and the run stops. The same check turned round, as
// s<0, would let the NaN through. The smoother makes no difference, since NaN plus a number is
// still NaN.
TEST(PvecNormalizeDeathTest, NaNSumStops) {
  EXPECT_DEATH(
      {
        Pvec<double> p = Vec({std::numeric_limits<double>::quiet_NaN(), 1});
        p.normalize(1);
      },
      "Assertion failed: " + regex_literal("s>=0"));
}

// ---- readers -------------------------------------------------------------------

struct LineCase {
  const char* name;
  const char* line;
  std::vector<double> values;
};

// Reading ends at the first token that is not a number and drops the rest of the line, even
// numbers: "1 nan 2" gives only 1. The words nan and inf count as such tokens.
TEST(PvecLoadString, ReadsNumbersUpToFirstNonNumber) {
  const LineCase cases[] = {
      {"trailing blank", "0.5 2 ", {0.5, 2}},
      {"empty", "", {}},
      {"blanks only", "   \t ", {}},
      {"stops at a word", "1 2 x 3", {1, 2}},
      {"carriage return is white space", "1\r", {1}},
      {"exponent with three digits", "1e-300 2", {1e-300, 2}},
      {"nan word is not a number", "1 nan 2", {1}},
      {"inf word is not a number", "inf 2", {}},
  };
  for (const auto& c : cases) {
    Pvec<double> p(std::string(c.line));
    EXPECT_EQ(Values(p), c.values) << c.name;
  }
}

// Loading a line starts afresh, so none of the three old elements remain behind the new one.
TEST(PvecLoadString, ReplacesPreviousElements) {
  Pvec<double> p = Vec({9, 9, 9});
  p.loadString("4");
  EXPECT_EQ(Values(p), std::vector<double>{4});
}

// Line ends count as plain white space here, so the file's two lines form one vector. The last
// number is read without a closing line end, and the earlier 7 is gone.
TEST(PvecLoadFile, ReadsAllLinesIntoOneVector) {
  TempDir dir;
  testing_support::write_file(dir / "v.txt", "1 2\n3");
  Pvec<double> p = Vec({7});
  p.loadFile(dir / "v.txt");
  EXPECT_EQ(Values(p), (std::vector<double>{1, 2, 3}));
}

// The values come back exactly because each needs no more than six significant digits. One like
// 0.123456789 would return as 0.123457.
TEST(PvecLoadFile, ReadsBackWhatWriteWrote) {
  TempDir dir;
  Vec({0.5, 1e-05, 3}).write(dir / "w.txt", ' ');
  Pvec<double> p;
  p.loadFile(dir / "w.txt");
  EXPECT_EQ(Values(p), (std::vector<double>{0.5, 1e-05, 3}));
}

TEST(PvecLoadFileDeathTest, MissingFileReportsAndExitsWithOne) {
  TempDir dir;
  // The path is built before the child process starts, so the parent can put the same text into
  // the expected message.
  const std::string path = dir / "missing.txt";
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        Pvec<double> p;
        p.loadFile(path);
      },
      testing::ExitedWithCode(1), "^" + regex_literal("[Error] file not find:" + path + "\n") + "$");
}

// ---- element access ----------------------------------------------------------------

TEST(PvecAccessDeathTest, ModifiableAccessReportsThenStops) {
  struct Case {
    const char* name;
    int size;
    int index;
    const char* report;
  };
  const Case cases[] = {
      {"index beyond the end", 5, 7, "ERR: index=7, size=5\n"},
      {"index equal to size", 5, 5, "ERR: index=5, size=5\n"},
      {"negative index shown signed", 3, -1, "ERR: index=-1, size=3\n"},
      {"empty vector", 0, 0, "ERR: index=0, size=0\n"},
  };
  for (const auto& c : cases) {
    // Both texts must appear in this order, the report before the assertion, with nothing around
    // them. The line number is left open so that edits to the header don't break the test. An
    // index of -1 fails a check that has only an upper bound because the comparison is unsigned,
    // which turns -1 into a huge value.
    const std::string expected = "^" + regex_literal(c.report) +
                                 "Assertion failed: " + regex_literal("i < p.size()") +
                                 ", file src/pvec\\.h, line [0-9]+\n$";
    EXPECT_DEATH(
        {
          stdout_to_stderr();
          Pvec<double> p(static_cast<size_t>(c.size));
          p[c.index] = 1.0;
        },
        expected)
        << c.name;
    // The second round covers an int vector sized by resize, and += instead of plain assignment,
    // which would read the element before writing it.
    EXPECT_DEATH(
        {
          stdout_to_stderr();
          Pvec<int> p;
          p.resize(static_cast<size_t>(c.size));
          p[c.index] += 1;
        },
        expected)
        << c.name << " (int)";
  }
}

// A const vector selects the read-only operator[]. Its assertion text is spelled i<p.size()
// without blanks, so the pattern also tells which of the two operators stopped the run.
TEST(PvecAccessDeathTest, ReadOnlyAccessStopsWithoutReportLine) {
  for (int index : {5, -1}) {
    EXPECT_DEATH(
        {
          stdout_to_stderr();
          const Pvec<double> p(5);
          double v = p[index];
          std::printf("%g\n", v);
        },
        "^Assertion failed: " + regex_literal("i<p.size()") + ", file src/pvec\\.h, line [0-9]+\n$")
        << index;
  }
}

// The same vector is written through one operator and read through the other by way of a const
// reference, so both accept the index size - 1.
TEST(PvecAccess, LastIndexIsInRange) {
  Pvec<double> p(3);
  p[2] = 4.5;
  const Pvec<double>& c = p;
  EXPECT_EQ(c[2], 4.5);
  EXPECT_EQ(c[0], 0.0);
}

// ---- write --------------------------------------------------------------------

TEST(PvecWrite, WritesTextFormWithoutLineEnd) {
  TempDir dir;
  Vec({0.5, 2}).write(dir / "w.txt", ' ');
  EXPECT_EQ(testing_support::read_file(dir / "w.txt"), "0.5 2 ");
}

// The file must exist even with nothing to write, because loadFile ends the program when its file
// is missing.
TEST(PvecWrite, EmptyVectorCreatesEmptyFile) {
  TempDir dir;
  Pvec<double>().write(dir / "e.txt", ' ');
  ASSERT_TRUE(testing_support::file_exists(dir / "e.txt"));
  EXPECT_EQ(testing_support::read_file(dir / "e.txt"), "");
}

// The old content is longer than the new text, so a writer that did not truncate would leave its
// tail after "1 ".
TEST(PvecWrite, TruncatesExistingFile) {
  TempDir dir;
  testing_support::write_file(dir / "w.txt", "an older and much longer content\n");
  Vec({1}).write(dir / "w.txt", ' ');
  EXPECT_EQ(testing_support::read_file(dir / "w.txt"), "1 ");
}

// The parent process sees only the low eight bits of an exit status, so exit code -1 arrives as
// 255. The last check makes sure that the failed write left no file at that path.
TEST(PvecWriteDeathTest, MissingDirectoryReportsAndExitsWithMinusOne) {
  TempDir dir;
  const std::string path = dir / "no_such_dir/w.txt";
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        Vec({1}).write(path, ' ');
      },
      testing::ExitedWithCode(255), "^" + regex_literal("Path not exists:" + path + "\n") + "$");
  EXPECT_FALSE(testing_support::file_exists(path));
}

// ---- resize, assign, conversion ------------------------------------------------------

TEST(PvecResize, KeepsLeadingElementsAndAppendsZeros) {
  // Growing again after shrinking must give zeros: the third element is 0, not the 3 that stood
  // there before.
  Pvec<double> p = Vec({1, 2, 3});
  p.resize(2);
  EXPECT_EQ(Values(p), (std::vector<double>{1, 2}));
  p.resize(4);
  EXPECT_EQ(Values(p), (std::vector<double>{1, 2, 0, 0}));
}

TEST(PvecAssign, ReplacesAllElements) {
  Pvec<double> p = Vec({1, 2, 3, 4, 5});
  p.assign(3, 0.0);
  EXPECT_EQ(Values(p), (std::vector<double>{0, 0, 0}));
}

// c[1] is never set and shows that the zero from resize is carried over too. The limits of int
// convert exactly, since a double holds integers up to 2^53 without loss.
TEST(PvecConvert, IntToDoubleKeepsValues) {
  Pvec<int> c;
  c.resize(3);
  c[0] = 3;
  c[2] = 7;
  EXPECT_EQ(Values(Pvec<double>(c)), (std::vector<double>{3, 0, 7}));
  Pvec<int> big;
  big.resize(2);
  big[0] = std::numeric_limits<int>::max();
  big[1] = std::numeric_limits<int>::min();
  EXPECT_EQ(Values(Pvec<double>(big)), (std::vector<double>{2147483647.0, -2147483648.0}));
  EXPECT_EQ(Pvec<double>(Pvec<int>()).size(), 0u);
}

TEST(PvecConstruct, SizedHoldsZeros) {
  EXPECT_EQ(Values(Pvec<double>(3)), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(Pvec<double>().size(), 0u);
}

}  // namespace
