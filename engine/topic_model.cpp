#include "topic_model.h"

#include "num_text.h"

namespace engine {

std::string pz_text(const TopicModel& m) {
  std::string out;
  for (double v : m.pz) {
    num_text::append_double(out, v);
    out.push_back(' ');
  }
  return out;
}

std::string pw_z_text(const TopicModel& m) {
  std::string out;
  out.reserve(static_cast<size_t>(m.K) * m.W * 12);
  for (int k = 0; k < m.K; ++k) {
    for (int w = 0; w < m.W; ++w) {
      num_text::append_double(out, m.pw(k, w));
      out.push_back(' ');
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace engine
