// Checks of option values that CLI11 does not offer in a readable form.
#pragma once

#include <CLI/CLI.hpp>
#include <cmath>
#include <string>

namespace btm_cli {

// A finite number above 0, the whole text parsed.
inline CLI::Validator positive_number() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        size_t used = 0;
        double v = 0;
        try {
          v = std::stod(text, &used);
        } catch (const std::exception&) {
          used = 0;
        }
        if (used == text.size() && used > 0 && std::isfinite(v) && v > 0) return "";
        return "must be a positive number, not \"" + text + "\"";
      },
      "POSITIVE");
}

}  // namespace btm_cli
