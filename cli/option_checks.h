// Checks of option values that CLI11 does not offer in a readable form.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "base/parse_number.h"
#include "kernel/infer_mode.h"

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

// One of the inference modes' names (--mode).
inline CLI::Validator infer_modes() { return CLI::IsMember(kernel::infer_mode_names()); }

}  // namespace btm_cli
