// Tokenizer: splits raw text into words. Tokens are separated by white space
// and ASCII punctuation; ASCII letters are lowercased; every other byte (all
// of UTF-8 beyond ASCII) stays inside its token, so text that is already
// segmented, in any language, keeps its words. A few punctuation marks join
// what would otherwise be two words, so that names like these stay whole:
//   . _ -   one of them between two word characters (node.js, x86_64, utf-8)
//   + #     a run of one of them after a word character (c++, c#, c++11,
//           g++), unless another mark follows that joins on to a word
//
//   "Hello, World! naïve 東京 C++ and node.js." ->  hello world naïve 東京 c++ and node.js
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace text {

class Tokenizer {
 public:
  // The rule, as the help of index states it.
  static const char kRule[];
  // Raised whenever the rule changes what a text splits into, so that a
  // model is never given text split by a rule other than its own.
  static constexpr int kRuleVersion = 1;

  // Splits `line` into `out` (cleared first), in text order.
  void split(std::string_view line, std::vector<std::string>& out) const;

  // True for the bytes that end a token: ASCII white space, control
  // characters and punctuation (the joining marks . _ - + # too, except
  // where the rule above keeps them inside a word).
  static bool is_separator(unsigned char c);
  // True for the marks that can join a word: . _ - + #
  static bool is_joiner(unsigned char c);
  // The number of UTF-8 characters of a token (bytes that do not continue a
  // multi-byte sequence).
  static size_t char_count(std::string_view token);
};

}  // namespace text
