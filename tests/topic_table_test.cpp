// The text forms of a document in the topic table: cut to a number of
// characters (not bytes) for the text table, escaped for a TSV field.
#include "cli/topic_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using btm_cli::cut_text;
using btm_cli::tsv_field;

TEST(TopicTable, CutTextCountsCharactersAndShowsControlBytes) {
  const std::string e = "\xC3\xA9";  // é, two bytes
  struct Case {
    std::string text;
    size_t max;
    std::string shown;
  } cases[] = {
      {"abcdefghij", 10, "abcdefghij"},           // exactly the limit: whole
      {"abcdefghijk", 10, "abcdefg..."},          // one over: 7 + "..."
      {e + e + e + e + e, 5, e + e + e + e + e},  // 10 bytes, 5 characters
      {e + e + e + e + e + e, 5, e + e + "..."},  // never half a character
      {"a\tb\xFF", 20, "a\\x09b\\xFF"},           // as messages show them
      {"", 10, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cut_text(c.text, c.max), c.shown) << c.text;
}

TEST(TopicTable, TsvFieldEscapesWhatWouldSplitTheTable) {
  EXPECT_EQ(tsv_field("a\tb\nc\rd\\e f"), "a\\tb\\nc\\rd\\\\e f");
  EXPECT_EQ(tsv_field("caf\xC3\xA9 \xFF"), "caf\xC3\xA9 \xFF");
}

}  // namespace
