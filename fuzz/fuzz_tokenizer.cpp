// The tokenizer on any bytes: no empty token, no separator inside a token
// but for the joining marks, never one at a token's start, no uppercase
// ASCII letter left.
#include <string>
#include <string_view>
#include <vector>

#include "text/tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  text::Tokenizer tokenizer;
  std::vector<std::string> tokens;
  tokenizer.split(std::string_view(reinterpret_cast<const char*>(data), size), tokens);
  for (const std::string& t : tokens) {
    if (t.empty() || text::Tokenizer::is_separator(static_cast<unsigned char>(t[0]))) __builtin_trap();
    for (unsigned char c : t)
      if ((text::Tokenizer::is_separator(c) && !text::Tokenizer::is_joiner(c)) || (c >= 'A' && c <= 'Z'))
        __builtin_trap();
  }
  return 0;
}
