// Tokenizer: splits raw text into words. Tokens are separated by white space
// and ASCII punctuation; ASCII letters are lowercased; every other byte (all
// of UTF-8 beyond ASCII) stays inside its token, so text that is already
// segmented, in any language, keeps its words.
//
//   "Hello, World! naïve 東京 e-mail"  ->  hello world naïve 東京 e mail
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace btm_cli {

class Tokenizer {
 public:
  // Splits `line` into `out` (cleared first), in text order.
  void split(std::string_view line, std::vector<std::string>& out) const;

  // True for the bytes that end a token: ASCII white space, control
  // characters and punctuation.
  static bool is_separator(unsigned char c);
  // The number of UTF-8 characters of a token (bytes that do not continue a
  // multi-byte sequence).
  static size_t char_count(std::string_view token);
};

}  // namespace btm_cli
