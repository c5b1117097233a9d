// Checks of option values that CLI11 does not offer in a readable form.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "base/parse_number.h"

namespace btm_cli {

// A finite number above 0, the whole text parsed.
inline CLI::Validator positive_number() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        double v = 0;
        if (base::parse_number(text, v) && v > 0) return "";
        return "must be a positive number, not \"" + text + "\"";
      },
      "POSITIVE");
}

}  // namespace btm_cli
