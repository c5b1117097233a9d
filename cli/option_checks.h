// Checks of option values that CLI11 does not offer in a readable form.
#pragma once

#include <CLI/CLI.hpp>
#include <cmath>
#include <string>

namespace btm_cli {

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

// A finite number above 0, the whole text parsed.
inline CLI::Validator positive_number() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        double v = 0;
        if (parse_number(text, v) && v > 0) return "";
        return "must be a positive number, not \"" + text + "\"";
      },
      "POSITIVE");
}

}  // namespace btm_cli
