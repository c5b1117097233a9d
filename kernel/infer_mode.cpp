/*
 * Converts modes to names and back by linear search of one constant table, whose order is also
 * that of the listings.
 */
#include "kernel/infer_mode.h"

namespace kernel {

namespace {

// Every mode with its name: the one table both directions read.
struct Named {
  InferMode mode;
  const char* name;
};
constexpr Named kNames[] = {{InferMode::sum_b, "sum_b"},
                            {InferMode::sub_w, "sub_w"},
                            {InferMode::mix, "mix"},
                            {InferMode::em, "em"}};

}  // namespace

const char* infer_mode_name(InferMode mode) {
  for (const Named& n : kNames)
    if (n.mode == mode) return n.name;
  return "unknown";
}

// Matches the whole text, case included; on false, `mode` keeps its earlier value.
bool parse_infer_mode(const std::string& text, InferMode& mode) {
  for (const Named& n : kNames)
    if (text == n.name) {
      mode = n.mode;
      return true;
    }
  return false;
}

std::vector<std::string> infer_mode_names() {
  std::vector<std::string> out;
  for (const Named& n : kNames) out.push_back(n.name);
  return out;
}

std::string infer_mode_list(const std::string& quote) {
  const size_t n = sizeof kNames / sizeof kNames[0];
  std::string out;
  // With four names, i = 1 and 2 put ", " before the name and i = 3 puts " or "; i = 0 is tested
  // first, so nothing leads the list.
  for (size_t i = 0; i < n; ++i)
    out += (i == 0 ? "" : i + 1 == n ? " or " : ", ") + quote + kNames[i].name + quote;
  return out;
}

}  // namespace kernel
