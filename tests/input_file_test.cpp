/*
 * Checks how store::InputFile splits a file into lines and reports errors, and how store::shown
 * makes text printable for messages. The line cases go through one helper that writes a temporary
 * file and reads it back to the end. Errors are tested at both stages, on opening and on reading.
 */
#include "store/input_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace testing_support;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  TempDir dir;
  write_file(dir / "f", text);
  store::InputFile in;
  EXPECT_TRUE(in.open(dir / "f").is_ok());
  std::vector<std::string> lines;
  std::string line;
  while (in.next_line(line)) lines.push_back(line);
  // next_line returns false at the end of the file and also on an error; failed() tells the two
  // apart.
  EXPECT_FALSE(in.failed());
  // The call that meets the end must not advance the counter.
  EXPECT_EQ(in.line_number(), static_cast<long long>(lines.size()));
  return lines;
}

TEST(InputFile, Lines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  const std::string long_line(200000, 'x');  // beyond one read buffer
  // A final newline ends the last line and does not start another: "\n\na\n\n" gives four lines,
  // not five.
  const Case cases[] = {
      {"empty", "", {}},
      {"one_line_no_newline", "a b", {"a b"}},
      {"empty_lines_kept", "\n\na\n\n", {"", "", "a", ""}},
      {"crlf", "a\r\nb\r\n", {"a", "b"}},
      {"lone_cr_inside_kept", "a\rb\n", {"a\rb"}},
      {"byte_order_mark_dropped",
       "\xEF\xBB\xBF"
       "a\nb\n",
       {"a", "b"}},
      {"byte_order_mark_only_first_line",
       "a\n\xEF\xBB\xBF"
       "b\n",
       {"a",
        "\xEF\xBB\xBF"
        "b"}},
      {"long_line", long_line + "\nz", {long_line, "z"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lines_of(c.text), c.lines) << c.name;
}

// A read that fails is an error, not the end: reading /proc/self/mem at
// offset 0 fails with EIO.
TEST(InputFile, ReadErrorIsReported) {
  store::InputFile in;
  ASSERT_TRUE(in.open("/proc/self/mem").is_ok());
  std::string line;
  EXPECT_FALSE(in.next_line(line));
  EXPECT_TRUE(in.failed());
  EXPECT_EQ(in.read_status().message(), "cannot read /proc/self/mem: Input/output error");
}

TEST(InputFile, OpenErrors) {
  TempDir dir;
  store::InputFile in;
  base::Status st = in.open(dir / "none");
  EXPECT_EQ(st.message(), "cannot open " + (dir / "none") + ": No such file or directory");
  st = in.open(dir.path());
  EXPECT_EQ(st.message(), "cannot read " + dir.path() + ": it is a directory");
}

TEST(InputFile, ShownEscapesAndCaps) {
  struct Case {
    std::string text;
    size_t max;
    std::string shown;
  };
  // The cap adds dots only when something is cut: with 3, "abcdef" becomes "abc..." but "abc"
  // stays.
  const Case cases[] = {
      {"plain", 40, "plain"},
      {"a\tb\x1b", 40, "a\\x09b\\x1B"},
      {"na\xC3\xAFve \xE6\x9D\xB1", 40, "na\xC3\xAFve \xE6\x9D\xB1"},  // UTF-8 stays
      {"x\xC3(", 40, "x\\xC3("},                                       // a broken sequence
      {"\x7F\x80", 40, "\\x7F\\x80"},
      {"abcdef", 3, "abc..."},
      {"abc", 3, "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(store::shown(c.text, c.max), c.shown) << c.text;
}

}  // namespace
