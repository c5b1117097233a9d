/*
 * Turns p(z) and p(w|z) into text; the streamed and the in-memory matrix share one row formatter,
 * so their text is the same.
 */
#include "kernel/topic_model.h"

#include "kernel/num_text.h"

namespace kernel {

std::string pz_text(const std::vector<double>& pz) {
  std::string out;
  num_text::append_doubles(out, pz.data(), pz.size(), ' ');
  return out;
}

std::string pz_text(const TopicModel& m) { return pz_text(m.pz); }

void append_pw_z_row(const double* row, int W, std::string& out) {
  num_text::append_doubles(out, row, static_cast<size_t>(W), ' ');
  out.push_back('\n');
}

namespace {

void append_pw_z_line(const TopicModel& m, int k, std::string& out) {
  append_pw_z_row(&m.pw_z[static_cast<size_t>(k) * m.W], m.W, out);
}

}  // namespace

void write_pw_z(const TopicModel& m, std::ostream& out) {
  std::string line;
  // Stops once the stream has failed; the caller must check its state.
  for (int k = 0; k < m.K && out; ++k) {
    line.clear();
    append_pw_z_line(m, k, line);
    out << line;
  }
}

std::string pw_z_text(const TopicModel& m) {
  std::string out;
  // Reserves kMaxDoubleText characters and a space per value plus a newline per row, multiplied as
  // size_t to avoid int overflow.
  out.reserve(static_cast<size_t>(m.K) * (static_cast<size_t>(m.W) * (num_text::kMaxDoubleText + 1) + 1));
  for (int k = 0; k < m.K; ++k) append_pw_z_line(m, k, out);
  return out;
}

}  // namespace kernel
