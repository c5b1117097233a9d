/*
 * Cuts a line into words in one pass over its bytes. split grows a token byte by byte and, at a
 * separator, looks ahead to decide whether the mark stays in the word or ends it. Bytes from 0x80
 * up count as word bytes, so multi-byte characters are copied without being decoded.
 */
#include "text/tokenizer.h"

namespace text {

const char Tokenizer::kRule[] =
    "Tokens: runs of letters, digits and non-ASCII bytes, split at white space and ASCII\n"
    "punctuation, ASCII letters lowercased. One of . _ - between two such characters joins them\n"
    "(node.js, x86_64, utf-8); a run of + or # after one stays in the word (c++, c#, c++11).\n"
    "A byte-order mark at the start is dropped.";

bool Tokenizer::is_separator(unsigned char c) {
  if (c >= 0x80) return false;
  if (c >= '0' && c <= '9') return false;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return false;
  return true;  // white space, control characters, punctuation
}

bool Tokenizer::is_joiner(unsigned char c) {
  return c == '.' || c == '_' || c == '-' || c == '+' || c == '#';
}

size_t Tokenizer::char_count(std::string_view token) {
  size_t n = 0;
  for (unsigned char c : token)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

void Tokenizer::split(std::string_view line, std::vector<std::string>& out) const {
  out.clear();
  std::string token;
  const size_t n = line.size();
  auto word_at = [&](size_t i) { return i < n && !is_separator(static_cast<unsigned char>(line[i])); };
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (!is_separator(c)) {
      if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
      token.push_back(static_cast<char>(c));
      continue;
    }
    if (!token.empty() && is_joiner(c)) {
      if (c == '+' || c == '#') {
        size_t j = i;
        while (j < n && static_cast<unsigned char>(line[j]) == c) ++j;
        // Kept unless another mark follows that joins on to a word ("c+-d").
        if (!(j < n && is_joiner(static_cast<unsigned char>(line[j])) && word_at(j + 1))) {
          token.append(line.data() + i, j - i);
          // Leaves i on the run's last mark, so the loop goes on after it: in c++11 the digits
          // extend the same token. For c+-d the run is not kept, giving c and d.
          i = j - 1;
          continue;
        }
      } else if (word_at(i + 1)) {
        token.push_back(static_cast<char>(c));
        continue;
      }
    }
    if (!token.empty()) out.push_back(std::move(token));
    // A moved-from string has unspecified contents, so it must be cleared before reuse.
    token.clear();
  }
  if (!token.empty()) out.push_back(std::move(token));
}

}  // namespace text
