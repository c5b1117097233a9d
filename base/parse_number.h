// Numbers read from text (an option's value, a setting), the whole text
// parsed.
#pragma once

#include <cmath>
#include <exception>
#include <string>

namespace base {

// True when `text` is a decimal number and nothing else: an optional sign,
// digits with an optional fraction (or a fraction alone) and an optional
// exponent. No blanks around it, no hexadecimal, no "inf" or "nan": the one
// rule for a number that an option or a file gives.
inline bool is_decimal_number(const std::string& text) {
  size_t i = 0;
  auto digits = [&] {
    const size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

// True when `text` is a whole number in decimal and nothing else: an
// optional sign and digits. A leading zero is not octal: "010" is ten.
inline bool is_decimal_integer(const std::string& text) {
  size_t i = text.size() > 0 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// The whole of `text` as a finite decimal number (is_decimal_number);
// false when it is not one.
inline bool parse_number(const std::string& text, double& v) {
  if (!is_decimal_number(text)) return false;
  size_t used = 0;
  try {
    v = std::stod(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == text.size() && used > 0 && std::isfinite(v);
}

}  // namespace base
