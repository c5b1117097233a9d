// InferMode: how a document's p(z|d) is formed from its terms (see
// kernel/topic_posterior.h), and the names the tools give the modes
// (btm-cli infer --mode, the btm program's fixed "sum_b").
#pragma once

#include <string>

namespace kernel {

enum class InferMode { sum_b, sub_w, mix };

// "sum_b", "sub_w" or "mix".
const char* infer_mode_name(InferMode mode);
// The mode that infer_mode_name() names `text`; false for any other text.
bool parse_infer_mode(const std::string& text, InferMode& mode);

}  // namespace kernel
