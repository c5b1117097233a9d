// Both tokenizer rules on any bytes. Rule 1: no empty token, no separator
// inside a token but for the joining marks, never one at a token's start,
// no uppercase ASCII letter left. Rule 2: no empty token, no white space or
// uppercase ASCII letter in one, every token well-formed UTF-8, and for
// ASCII input the same tokens as through ICU's own iterator.
#include <unicode/utf8.h>

#include <string>
#include <string_view>
#include <vector>

#include "text/tokenizer.h"
#include "text/unicode_tokenizer.h"

namespace {

bool well_formed(const std::string& s) {
  const int32_t n = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(s.data(), i, n, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  text::Tokenizer tokenizer;
  std::vector<std::string> tokens;
  tokenizer.split(line, tokens);
  for (const std::string& t : tokens) {
    if (t.empty() || text::Tokenizer::is_separator(static_cast<unsigned char>(t[0]))) __builtin_trap();
    for (unsigned char c : t)
      if ((text::Tokenizer::is_separator(c) && !text::Tokenizer::is_joiner(c)) || (c >= 'A' && c <= 'Z'))
        __builtin_trap();
  }
  static text::UnicodeTokenizer unicode;
  unicode.split(line, tokens);
  for (const std::string& t : tokens) {
    if (t.empty() || !well_formed(t)) __builtin_trap();
    for (unsigned char c : t)
      if (c == ' ' || (c >= '\t' && c <= '\r') || (c >= 'A' && c <= 'Z')) __builtin_trap();
  }
  bool ascii = true;
  for (unsigned char c : line) ascii = ascii && c < 0x80;
  if (ascii) {
    std::vector<std::string> by_icu;
    unicode.split_by_icu(line, by_icu);
    if (by_icu != tokens) __builtin_trap();
  }
  return 0;
}
