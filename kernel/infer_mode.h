// InferMode: how a document's p(z|d) is formed from its terms (see
// kernel/topic_posterior.h), and the names the tools give the modes
// (btm-cli infer --mode, the btm program's fixed "sum_b"). The btm program
// knows sum_b, sub_w and mix; em is the tools' alone.
#pragma once

#include <string>
#include <vector>

namespace kernel {

enum class InferMode { sum_b, sub_w, mix, em };

// "sum_b", "sub_w", "mix" or "em".
const char* infer_mode_name(InferMode mode);
// The mode that infer_mode_name() names `text`; false for any other text.
bool parse_infer_mode(const std::string& text, InferMode& mode);
// Every mode's name, sum_b first.
std::vector<std::string> infer_mode_names();
// The names as a message lists them, each between `quote`s:
// sum_b, sub_w, mix or em.
std::string infer_mode_list(const std::string& quote = "");

}  // namespace kernel
