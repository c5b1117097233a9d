// The one rule for a number on btm-cli's command line, whatever option
// takes it: the whole text in decimal, with no blanks around it and no
// hexadecimal, octal or binary prefix. CLI11 on its own reads "0x10" as 16,
// "010" as 8 and " 5" as 5 (but refuses "5 ").
#pragma once

#include <CLI/CLI.hpp>

namespace btm_cli {

// Puts every integer option of `app` and of its subcommands (their type
// shown as INT, UINT or, for a count, N) under the rule:
// a value that is not a whole number in decimal is refused with the usual
// "--option: ..." line, and leading zeros are read as decimal. (The
// floating-point options check their text with base::parse_number.)
void apply_number_rule(CLI::App& app);

}  // namespace btm_cli
