#include "report/cut_text.h"

#include "store/input_file.h"
#include "text/tokenizer.h"

namespace report {

std::string cut_text(const std::string& text, size_t max_chars) {
  std::string s = store::shown(text, text.size());
  if (text::Tokenizer::char_count(s) <= max_chars) return s;
  // Keep max_chars - 3 characters, ending before the next character's
  // first byte, so that with "..." the line holds max_chars characters.
  const size_t keep = max_chars > 3 ? max_chars - 3 : 0;
  size_t chars = 0, end = 0;
  for (; end < s.size(); ++end)
    if ((static_cast<unsigned char>(s[end]) & 0xC0) != 0x80 && chars++ == keep) break;
  return s.substr(0, end) + "...";
}

}  // namespace report
