#include "inferencer.h"

namespace engine {

bool parse_infer_mode(const std::string& text, InferMode& mode) {
  if (text == "sum_b") mode = InferMode::sum_b;
  else if (text == "sub_w") mode = InferMode::sub_w;
  else if (text == "mix") mode = InferMode::mix;
  else return false;
  return true;
}

Inferencer::Inferencer(const TopicModel& model, InferMode mode, int window)
    : model_(model), mode_(mode), window_(window) {}

void Inferencer::infer(const int*, size_t, double*) const {}

bool Inferencer::infer_to(const Corpus&, int, std::ostream&) const { return true; }

}  // namespace engine
