#include "cli/number_rule.h"

#include <string>

#include "base/parse_number.h"

namespace btm_cli {

namespace {

// Leading zeros dropped (keeping one digit), so that CLI11's own conversion,
// which takes a leading 0 for octal, reads the decimal value.
std::string without_leading_zeros(const std::string& text) {
  const size_t sign = text[0] == '+' || text[0] == '-' ? 1 : 0;
  size_t first = sign;
  while (first + 1 < text.size() && text[first] == '0') ++first;
  return text.substr(0, sign) + text.substr(first);
}

CLI::Validator whole_number() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (!base::is_decimal_integer(text)) return "must be a whole number, not \"" + text + "\"";
        text = without_leading_zeros(text);
        return "";
      },
      "", "decimal");
}

}  // namespace

void apply_number_rule(CLI::App& app) {
  for (CLI::Option* opt : app.get_options()) {
    // The type's name, less the descriptions of the checks after the ':'.
    const std::string full = opt->get_type_name();
    const std::string type = full.substr(0, full.find(':'));
    // "N": the placeholder that an integer option's help shows for a count.
    if (type == "INT" || type == "UINT" || type == "N") opt->transform(whole_number());
  }
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) apply_number_rule(*sub);
}

}  // namespace btm_cli
