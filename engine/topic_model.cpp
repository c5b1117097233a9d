/*
 * Formats a model's probabilities as text: pz without a line end, pw_z with one line per topic.
 */
#include "topic_model.h"

#include "num_text.h"

namespace engine {

std::string pz_text(const TopicModel& m) {
  std::string out;
  num_text::append_doubles(out, m.pz.data(), m.pz.size(), ' ');
  return out;
}

std::string pw_z_text(const TopicModel& m) {
  std::string out;
  // Per topic, W numbers with a separator each plus the newline; the size_t casts keep the product
  // out of int.
  out.reserve(static_cast<size_t>(m.K) * (static_cast<size_t>(m.W) * (num_text::kMaxDoubleText + 1) + 1));
  for (int k = 0; k < m.K; ++k) {
    num_text::append_doubles(out, &m.pw_z[static_cast<size_t>(k) * m.W], m.W, ' ');
    out.push_back('\n');
  }
  return out;
}

}  // namespace engine
