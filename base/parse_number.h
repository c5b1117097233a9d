// Numbers read from text (an option's value, a setting), the whole text
// parsed.
#pragma once

#include <cmath>
#include <exception>
#include <string>

namespace base {

// The whole of `text` as a finite number; false when it is not one or
// something is left over.
inline bool parse_number(const std::string& text, double& v) {
  size_t used = 0;
  try {
    v = std::stod(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == text.size() && used > 0 && std::isfinite(v);
}

}  // namespace base
