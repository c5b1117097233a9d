// UnicodeTokenizer: tokenizer rule 2, for text of any script. A line is
// normalised (NFKC with full case folding, ICU's NFKC_Casefold, which also
// drops default-ignorable characters such as soft hyphens and zero-width
// joiners) and cut at word boundaries by Unicode's rules (ICU's word
// BreakIterator; Chinese, Japanese, Thai and the other scripts written
// without spaces by its dictionaries). Words and numbers are kept, white
// space, punctuation and symbols of every script dropped; then:
//   . _ -   one of them between two words joins them (node.js, x86_64, utf-8)
//   + #     a run of one of them after a word stays in it (c++, c#, c++11)
//   '       an apostrophe splits a word (don't -> don t), as rule 1 does
//   URLs (http://, https://, www.) to the next white space, less closing
//   punctuation, and @names and #tags after a space are one token each.
// Numbers stay whole (3.14, 1,000) or are dropped; emoji are kept as tokens
// of their own or dropped.
//
//   "Café ÉTÉ “quoted” C++ node.js 3.14 東京に行きます 😀" ->
//       café été quoted c++ node.js 3.14 東京 に 行き ます 😀
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace text {

class UnicodeTokenizer {
 public:
  // The rule, as the help of index states it.
  static const char kRule[];
  static constexpr int kRuleVersion = 2;

  // `numbers`: keep tokens that are numbers; `emoji`: keep emoji.
  explicit UnicodeTokenizer(bool numbers = true, bool emoji = true);
  ~UnicodeTokenizer();
  UnicodeTokenizer(UnicodeTokenizer&&) noexcept;
  UnicodeTokenizer& operator=(UnicodeTokenizer&&) noexcept;

  // Splits `line` into `out` (cleared first), in text order. Not for two
  // threads at once: the break iterator keeps its place in the line.
  void split(std::string_view line, std::vector<std::string>& out);
  // True when `token` (one of split's) is an emoji, which index keeps
  // however short --min-length asks words to be.
  static bool is_emoji(std::string_view token);

  // The same, with ICU's iterator for every line: split finds the word
  // boundaries of an ASCII line itself, more quickly, and must agree.
  void split_by_icu(std::string_view line, std::vector<std::string>& out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace text
