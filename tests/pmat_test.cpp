// Pmat: the matrix text file reader (one row per line), construction,
// resize and the row access that reports a bad row.
#include "src/pmat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using testing_support::regex_literal;
using testing_support::stdout_to_stderr;
using testing_support::TempDir;
using Rows = std::vector<std::vector<double>>;

// Elements are widened to double so that int and double matrices can be compared with the same
// Rows type. Rows keep their own lengths, so a ragged matrix shows as it is.
template <class T>
Rows RowsOf(Pmat<T>& m) {
  Rows r;
  for (int i = 0; i < m.rows(); ++i) {
    std::vector<double> row;
    for (T v : m[i].to_vector()) row.push_back(static_cast<double>(v));
    r.push_back(row);
  }
  return r;
}

// cols is given apart from rows because rows may differ in length, so it can't be read off each of
// them.
struct FileCase {
  const char* name;
  const char* text;
  Rows rows;
  int cols;
};

// cols() follows the first row: it stays 4 when the last row has 2 numbers, and it is 0 when the
// first line is empty even though the second holds two. A final line end opens no further row, but
// an empty line does: "1 2\n3\n\n" gives three rows, the last one empty.
TEST(PmatLoad, OneRowPerLine) {
  const FileCase cases[] = {
      {"4, 4 and 2 numbers", "1 2 3 4\n5 6 7 8\n9 10\n", {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10}}, 4},
      {"last line without line end", "1 2 3 4\n5 6 7 8\n9 10", {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10}}, 4},
      {"empty file", "", {}, 0},
      {"ends with an empty line", "1 2\n3\n\n", {{1, 2}, {3}, {}}, 2},
      {"empty first line", "\n1 2\n", {{}, {1, 2}}, 0},
      {"line of blanks", "1\n   \t \n2\n", {{1}, {}, {2}}, 1},
      {"lone carriage return", "1\n\r\n2\n", {{1}, {}, {2}}, 1},
      {"carriage return after last number", "0.5 0.25 \r\n1\r\n", {{0.5, 0.25}, {1}}, 2},
      {"row stops at a word", "1 x 2\n3\n", {{1}, {3}}, 1},
      {"model file row", "0.333333 0.666667 \n9.80873e-05 \n", {{0.333333, 0.666667}, {9.80873e-05}}, 2},
  };
  for (const auto& c : cases) {
    TempDir dir;
    testing_support::write_file(dir / "m.txt", c.text);
    Pmat<double> m;
    m.load(dir / "m.txt");
    EXPECT_EQ(m.rows(), static_cast<int>(c.rows.size())) << c.name;
    EXPECT_EQ(m.cols(), c.cols) << c.name;
    EXPECT_EQ(RowsOf(m), c.rows) << c.name;
  }
}

// A second load keeps the rows already there and adds its own below them. cols() stays 3 from the
// first file although the new rows have 1 and 2 numbers.
TEST(PmatLoad, AppendsAfterExistingRows) {
  TempDir dir;
  testing_support::write_file(dir / "a.txt", "1 2 3\n");
  testing_support::write_file(dir / "b.txt", "4\n5 6\n");
  Pmat<double> m;
  m.load(dir / "a.txt");
  m.load(dir / "b.txt");
  EXPECT_EQ(RowsOf(m), (Rows{{1, 2, 3}, {4}, {5, 6}}));
  EXPECT_EQ(m.cols(), 3);
}

TEST(PmatLoadDeathTest, MissingFileReportsAndExitsWithOne) {
  TempDir dir;
  const std::string path = dir / "missing.pw_z";
  // The statement runs in a child process, and GoogleTest matches only what that child writes to
  // stderr, so stdout is redirected first. The anchors at both ends reject output beyond the one
  // report line.
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        Pmat<double> m;
        m.load(path);
      },
      testing::ExitedWithCode(1), "^" + regex_literal("[Error] file not find:" + path + "\n") + "$");
}

TEST(PmatConstruct, SizedGivesRowsOfZeros) {
  Pmat<double> m(2, 3);
  EXPECT_EQ(m.rows(), 2);
  EXPECT_EQ(m.cols(), 3);
  EXPECT_EQ(RowsOf(m), (Rows{{0, 0, 0}, {0, 0, 0}}));

  // Without rows there is no width to report, so the 5 is not kept and cols() is 0.
  Pmat<double> none(0, 5);
  EXPECT_EQ(none.rows(), 0);
  EXPECT_EQ(none.cols(), 0);

  Pmat<double> empty;
  EXPECT_EQ(empty.rows(), 0);
  EXPECT_EQ(empty.cols(), 0);
}

TEST(PmatResize, EmptyIntMatrixBecomesZeros) {
  Pmat<int> m;
  m.resize(2, 3);
  EXPECT_EQ(RowsOf(m), (Rows{{0, 0, 0}, {0, 0, 0}}));
}

// The matrix starts as {1, 2}, {3, 4}, {5, 6}. Going to 2 by 3 drops the last row and pads the
// others with a zero; going to 2 by 1 then cuts each row from the right.
TEST(PmatResize, DropsRowsKeepsValuesAndPadsWithZeros) {
  Pmat<int> m;
  m.resize(3, 2);
  int v = 1;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) m[i][j] = v++;
  m.resize(2, 3);
  EXPECT_EQ(RowsOf(m), (Rows{{1, 2, 0}, {3, 4, 0}}));
  m.resize(2, 1);
  EXPECT_EQ(RowsOf(m), (Rows{{1}, {3}}));
}

TEST(PmatRowAccess, LastRowIsInRange) {
  Pmat<double> m(50, 2);
  m[49][1] = 2.5;
  EXPECT_EQ(m[49].to_vector(), (std::vector<double>{0, 2.5}));
}

TEST(PmatRowAccessDeathTest, OutOfRangeReportsAndStops) {
  struct Case {
    int row;
    const char* report;
  };
  const Case cases[] = {
      {50, "ERR Row(i):50 50\n"}, {-1, "ERR Row(i):-1 50\n"}, {1000, "ERR Row(i):1000 50\n"}};
  // The assertion line is optional in the pattern, but nothing else may follow the report. If the
  // bad row were used, the "row used" line would break the match.
  for (const auto& c : cases) {
    // The caller goes on to use the row it gets back; the run must stop
    // before that, without touching storage outside the matrix.
    EXPECT_DEATH(
        {
          stdout_to_stderr();
          Pmat<double> m(50, 2);
          Pvec<double>& row = m[c.row];
          std::printf("row used: %g\n", row.sum());
        },
        "^" + regex_literal(c.report) + "(Assertion failed: [^\n]*\n)?$")
        << c.row;
  }
}

// Here the assertion line is required, and the pattern is left open after it. The report shows
// that the row check stops the run before the column index is used.
TEST(PmatRowAccessDeathTest, OutOfRangeOnEmptyMatrixReportsZeroRows) {
  EXPECT_DEATH(
      {
        stdout_to_stderr();
        Pmat<int> m;
        m[0][0] += 1;
      },
      "^" + regex_literal("ERR Row(i):0 0\n") + "Assertion failed: ");
}

}  // namespace
