/*
 * Splits text byte by byte in one pass, without decoding UTF-8: bytes from 0x80 up are never
 * separators and are copied unchanged.
 */
#include "cli/tokenizer.h"

namespace btm_cli {

bool Tokenizer::is_separator(unsigned char c) {
  if (c >= 0x80) return false;
  if (c >= '0' && c <= '9') return false;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return false;
  return true;  // white space, control characters, punctuation
}

size_t Tokenizer::char_count(std::string_view token) {
  size_t n = 0;
  // Continuation bytes have the form 10xxxxxx, so "naïve" is 6 bytes but counts as 5.
  for (unsigned char c : token)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

void Tokenizer::split(std::string_view line, std::vector<std::string>& out) const {
  out.clear();
  std::string token;
  for (unsigned char c : line) {
    if (is_separator(c)) {
      if (!token.empty()) out.push_back(std::move(token));
      // A moved-from string has unspecified contents, so it must be cleared before reuse.
      token.clear();
      continue;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    token.push_back(static_cast<char>(c));
  }
  if (!token.empty()) out.push_back(std::move(token));
}

}  // namespace btm_cli
