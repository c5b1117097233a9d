// text::UnicodeTokenizer (rule 2): the words a reader of each script
// expects, the forms kept whole, the settings for numbers and emoji, and
// its own word boundaries of ASCII lines against ICU's.
#include "text/unicode_tokenizer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using text::UnicodeTokenizer;

struct Case {
  std::string line;
  std::vector<std::string> words;
};

void expect_cases(UnicodeTokenizer& tok, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE("line \"" + c.line + "\"");
    std::vector<std::string> out = {"left over"};
    tok.split(c.line, out);
    EXPECT_EQ(out, c.words);
    tok.split_by_icu(c.line, out);
    EXPECT_EQ(out, c.words) << "through ICU's iterator";
  }
}

TEST(UnicodeTokenizer, WordsOfEveryScript) {
  UnicodeTokenizer tok;
  expect_cases(
      tok,
      {
          {"", {}},
          {" \t\u00a0\u3000 ", {}},
          // A non-breaking space and an ellipsis end words.
          {"words with\u00a0nbsp\u2026 and more", {"words", "with", "nbsp", "and", "more"}},
          {"\u201cquoted\u201d \u00abguillemets\u00bb \u300c\u5f15\u7528\u300d",
           {"quoted", "guillemets", "\u5f15\u7528"}},
          // Case folded in every script; composed and decomposed forms meet.
          {"CAF\u00c9 caf\u00e9 cafe\u0301", {"caf\u00e9", "caf\u00e9", "caf\u00e9"}},
          {"\u041c\u043e\u0441\u043a\u0432\u0430 \u041c\u041e\u0421\u041a\u0412\u0410 "
           "\u043c\u043e\u0441\u043a\u0432\u0430",
           {"\u043c\u043e\u0441\u043a\u0432\u0430", "\u043c\u043e\u0441\u043a\u0432\u0430",
            "\u043c\u043e\u0441\u043a\u0432\u0430"}},
          {"Le caf\u00e9 de l'\u00e9cole est ferm\u00e9 \u00e0 No\u00ebl.",
           {"le", "caf\u00e9", "de", "l", "\u00e9cole", "est", "ferm\u00e9", "\u00e0", "no\u00ebl"}},
          // Full case folding: \u00df is ss, as GROSS is.
          {"Die Stra\u00dfe ist GROSS und gro\u00df.", {"die", "strasse", "ist", "gross", "und", "gross"}},
          // Final and other sigma fold alike.
          {"\u039f\u0394\u039f\u03a3 \u03bf\u03b4\u03bf\u03c2",
           {"\u03bf\u03b4\u03bf\u03c3", "\u03bf\u03b4\u03bf\u03c3"}},
          // Without spaces: ICU's dictionaries.
          {"\u6211\u4eec\u5728\u5317\u4eac\u5927\u5b66\u5b66\u4e60\u4e2d\u6587\u3002",
           {"\u6211\u4eec", "\u5728", "\u5317\u4eac", "\u5927\u5b66", "\u5b66\u4e60", "\u4e2d\u6587"}},
          {"\u6771\u4eac\u306b\u884c\u304d\u307e\u3059",
           {"\u6771\u4eac", "\u306b", "\u884c\u304d", "\u307e\u3059"}},
          {"\u0e09\u0e31\u0e19\u0e0a\u0e2d\u0e1a\u0e01\u0e34\u0e19\u0e02\u0e49\u0e32\u0e27",
           {"\u0e09\u0e31\u0e19", "\u0e0a\u0e2d\u0e1a", "\u0e01\u0e34\u0e19", "\u0e02\u0e49\u0e32\u0e27"}},
          {"\uc548\ub155\ud558\uc138\uc694, \uc11c\uc6b8!",
           {"\uc548\ub155\ud558\uc138\uc694", "\uc11c\uc6b8"}},
          {"\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645\u060c "
           "\u0643\u064a\u0641\u061f",
           {"\u0645\u0631\u062d\u0628\u0627", "\u0628\u0627\u0644\u0639\u0627\u0644\u0645",
            "\u0643\u064a\u0641"}},
          {"\u0928\u092e\u0938\u094d\u0924\u0947 \u0926\u0941\u0928\u093f\u092f\u093e\u0964",
           {"\u0928\u092e\u0938\u094d\u0924\u0947", "\u0926\u0941\u0928\u093f\u092f\u093e"}},
          // NFKC: full-width forms, ligatures, superscripts.
          {"\uff26\uff55\uff4c\uff4c \ufb01ne x\u00b2", {"full", "fine", "x2"}},
          // A soft hyphen is dropped, joining the word.
          {"inter\u00adnational", {"international"}},
          // Ill-formed UTF-8 is a symbol, dropped.
          {"bad\xff\xfe"
           "bytes \xc3",
           {"bad", "bytes"}},
      });
}

TEST(UnicodeTokenizer, KeepsTheJoinedFormsOfRuleOne) {
  UnicodeTokenizer tok;
  expect_cases(
      tok,
      {
          {"C++ and node.js, x86_64 on UTF-8.", {"c++", "and", "node.js", "x86_64", "on", "utf-8"}},
          {"c# c++11 g++ F#", {"c#", "c++11", "g++", "f#"}},
          // A mark that joins on to a word ends the run of + or #.
          {"c+-d", {"c", "d"}},
          {"e.g. well-known a__b __init__ foo_.bar", {"e.g", "well-known", "a__b", "init", "foo", "bar"}},
          {"don't we\u2019ll", {"don", "t", "we", "ll"}},
          {"a - b . c", {"a", "b", "c"}},
      });
}

TEST(UnicodeTokenizer, UrlsNamesAndTagsAreOneToken) {
  UnicodeTokenizer tok;
  expect_cases(
      tok, {
               {"see https://Example.com/a?b=1&c=d. now", {"see", "https://example.com/a?b=1&c=d", "now"}},
               {"(www.test.org/x), http://a.b/c\u201d", {"www.test.org/x", "http://a.b/c"}},
               {"http:// alone", {"http", "alone"}},
               {"@Alice_1 said #GoLang2024 to (@bob)", {"@alice_1", "said", "#golang2024", "to", "@bob"}},
               // Not after a space: an address, or c#.
               {"bob@example.org c#", {"bob@example.org", "c#"}},
               {"@@x y@ # @", {"x", "y"}},
           });
}

TEST(UnicodeTokenizer, NumbersStayWholeOrAreDropped) {
  const std::vector<std::string> lines = {
      "pi is 3.14, not 1,000 or 2024-12-26; x86 v1.2 1st #42 \u0661\u0662"};
  UnicodeTokenizer kept, dropped(false, true);
  std::vector<std::string> out;
  kept.split(lines[0], out);
  EXPECT_EQ(out, (std::vector<std::string>{"pi", "is", "3.14", "not", "1,000", "or", "2024-12-26", "x86",
                                           "v1.2", "1st", "#42", "\u0661\u0662"}));
  dropped.split(lines[0], out);
  EXPECT_EQ(out, (std::vector<std::string>{"pi", "is", "not", "or", "x86", "v1.2", "1st", "#42"}));
}

TEST(UnicodeTokenizer, EmojiAreTokensOrDropped) {
  const std::string line =
      "I \u2764\ufe0f NY\U0001F600\U0001F600 \U0001F44D\U0001F3FD \U0001F1EF\U0001F1F5 \u00a9 \u2122";
  UnicodeTokenizer kept, dropped(true, false);
  std::vector<std::string> out;
  kept.split(line, out);
  EXPECT_EQ(out, (std::vector<std::string>{"i", "\u2764", "ny", "\U0001F600", "\U0001F600",
                                           "\U0001F44D\U0001F3FD", "\U0001F1EF\U0001F1F5", "tm"}));
  dropped.split(line, out);
  EXPECT_EQ(out, (std::vector<std::string>{"i", "ny", "tm"}));
}

// The word boundaries split finds in ASCII lines itself are ICU's: every
// line of up to four characters of the classes that matter, and longer
// random ones.
TEST(UnicodeTokenizer, AsciiLinesSplitAsThroughIcu) {
  const std::string alphabet = "aZ7_@.',;:-+#/ \t";
  UnicodeTokenizer tok;
  std::vector<std::string> fast, icu;
  auto check = [&](const std::string& line) {
    tok.split(line, fast);
    tok.split_by_icu(line, icu);
    ASSERT_EQ(fast, icu) << "line \"" << line << "\"";
  };
  std::string line;
  for (size_t len = 1; len <= 4; ++len) {
    std::vector<size_t> digit(len, 0);
    for (;;) {
      line.clear();
      for (size_t d : digit) line.push_back(alphabet[d]);
      check(line);
      if (testing::Test::HasFatalFailure()) return;
      size_t i = 0;
      while (i < len && ++digit[i] == alphabet.size()) digit[i++] = 0;
      if (i == len) break;
    }
  }
  const std::vector<std::string> pieces = {"http://", "www.", "ab", "C",  "9", "_", "@", ".",   "'",
                                           ",",       ";",    " ",  "++", "#", "-", ")", "x.y", "1.5"};
  std::mt19937 gen(22);
  for (int n = 0; n < 3000; ++n) {
    line.clear();
    const size_t parts = gen() % 12;
    for (size_t p = 0; p < parts; ++p) line += pieces[gen() % pieces.size()];
    check(line);
    if (testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
