// text::Tokenizer: words are runs of ASCII letters, digits and non-ASCII
// bytes; everything else in ASCII ends a word; ASCII letters are lowercased.
#include "text/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using text::Tokenizer;

TEST(Tokenizer, SplitsIntoLowercaseWordsInTextOrder) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {" \t\r\n\v\f", {}},
      {",.;!?", {}},
      {"one", {"one"}},
      {"Hello, World!", {"hello", "world"}},
      // Separators at both ends and in runs leave no empty words.
      {"  ,,Red...green;;  blue!! ", {"red", "green", "blue"}},
      {"e-mail o'clock a_b x/y", {"e-mail", "o", "clock", "a_b", "x", "y"}},
      // The neighbours of the letter and digit ranges are separators:
      // '@' 'A'..'Z' '[' and '`' 'a'..'z' '{' and '/' '0'..'9' ':'.
      {"@AZ[`az{/09:", {"az", "az", "09"}},
      {"MiXeD CASE words", {"mixed", "case", "words"}},
      {"R2D2 and C3PO in 1977", {"r2d2", "and", "c3po", "in", "1977"}},
      // Control characters and DEL end a word; the NUL byte too.
      {std::string("a\x01"
                   "b\x7f"
                   "c\x1f"
                   "d",
                   7),
       {"a", "b", "c", "d"}},
      {std::string("left\0right", 10), {"left", "right"}},
      // Non-ASCII bytes stay inside the word and are not case-folded.
      {"naïve café", {"naïve", "café"}},
      {"ÉCOLE ÜBER", {"École", "Über"}},
      {"東京 大阪,京都", {"東京", "大阪", "京都"}},
      {"smile😀face", {"smile😀face"}},
      // A non-breaking space (U+00A0) is not ASCII, so it joins two words.
      {"no\xc2\xa0"
       "break",
       {"no\xc2\xa0"
        "break"}},
  };
  const Tokenizer tok;
  for (const auto& c : cases) {
    SCOPED_TRACE("line \"" + c.line + "\"");
    std::vector<std::string> out;
    tok.split(c.line, out);
    EXPECT_EQ(out, c.words);
  }
}

TEST(Tokenizer, SplitClearsTheOutputFirst) {
  const Tokenizer tok;
  std::vector<std::string> out = {"stale", "words", "left", "over"};
  tok.split("Fresh start", out);
  EXPECT_EQ(out, (std::vector<std::string>{"fresh", "start"}));
  tok.split(" ... ", out);
  EXPECT_TRUE(out.empty());
}

TEST(Tokenizer, SeparatorBytes) {
  struct Case {
    unsigned char c;
    bool separator;
  };
  const Case cases[] = {
      {0x00, true},  {'\t', true},  {'\n', true},  {' ', true},   {'!', true},   {'-', true},
      {'/', true},   {'0', false},  {'5', false},  {'9', false},  {':', true},   {'@', true},
      {'A', false},  {'M', false},  {'Z', false},  {'[', true},   {'_', true},   {'`', true},
      {'a', false},  {'m', false},  {'z', false},  {'{', true},   {'~', true},   {0x7f, true},
      {0x80, false}, {0xa0, false}, {0xbf, false}, {0xc3, false}, {0xe6, false}, {0xff, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Tokenizer::is_separator(c.c), c.separator) << "byte 0x" << std::hex << int(c.c);

  // Of the 128 ASCII bytes, 62 are letters or digits; no byte above is a
  // separator.
  int ascii = 0, high = 0;
  for (int c = 0; c < 256; ++c)
    if (Tokenizer::is_separator(static_cast<unsigned char>(c))) ++(c < 0x80 ? ascii : high);
  EXPECT_EQ(ascii, 128 - 62);
  EXPECT_EQ(high, 0);
}

// Names that keep their joining marks, and the places where the marks
// are only punctuation.
TEST(Tokenizer, JoiningMarksInsideWords) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"C++ and C# on x86_64 with node.js, utf-8.",
       {"c++", "and", "c#", "on", "x86_64", "with", "node.js", "utf-8"}},
      {"c++11 g++ f# 3.14 a.b.c", {"c++11", "g++", "f#", "3.14", "a.b.c"}},
      // Leading, trailing and doubled . _ - are punctuation.
      {".net -x y- z_ a..b a--b _c", {"net", "x", "y", "z", "a", "b", "a", "b", "c"}},
      // + and # before other punctuation, or leading, are punctuation too.
      {"#tag +1 c+-d (c++) c#.", {"tag", "1", "c", "d", "c++", "c#"}},
      {"1+1=2 a + b", {"1+1", "2", "a", "b"}},
  };
  const Tokenizer tok;
  std::vector<std::string> out;
  for (const Case& c : cases) {
    tok.split(c.line, out);
    EXPECT_EQ(out, c.words) << c.line;
  }
}

// split ends words exactly at the bytes is_separator names, but for the
// joining marks, which keep "x" MARK "y" one word.
TEST(Tokenizer, SplitAgreesWithIsSeparator) {
  const Tokenizer tok;
  std::vector<std::string> out;
  for (int c = 1; c < 256; ++c) {
    const unsigned char b = static_cast<unsigned char>(c);
    const std::string line = std::string("x") + static_cast<char>(b) + "y";
    tok.split(line, out);
    if (Tokenizer::is_joiner(b)) {
      EXPECT_EQ(out, (std::vector<std::string>{line})) << "byte 0x" << std::hex << c;
    } else if (Tokenizer::is_separator(b)) {
      EXPECT_EQ(out, (std::vector<std::string>{"x", "y"})) << "byte 0x" << std::hex << c;
    } else {
      ASSERT_EQ(out.size(), 1u) << "byte 0x" << std::hex << c;
      EXPECT_EQ(out[0].size(), 3u) << "byte 0x" << std::hex << c;
    }
  }
}

TEST(Tokenizer, CharCountCountsUtf8Characters) {
  struct Case {
    std::string token;
    size_t chars;
  };
  const Case cases[] = {
      {"", 0},         {"a", 1},    {"word", 4}, {"naïve", 5},  // ï is two bytes
      {"東京", 2},                                              // three bytes each
      {"😀", 1},                                                 // four bytes
      {"a東b😀c", 5},   {"\xc3", 1},  // a lead byte alone still starts a character
      {"\x80\xbf", 0},               // continuation bytes never start one
  };
  for (const auto& c : cases)
    EXPECT_EQ(Tokenizer::char_count(c.token), c.chars) << "token \"" << c.token << "\"";
}

}  // namespace
