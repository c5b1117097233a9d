// TopicModel: p(z) and p(w|z) as the model files hold them, and their
// text forms.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kernel {

struct TopicModel {
  int K = 0;
  int W = 0;
  std::vector<double> pz;    // K values
  std::vector<double> pw_z;  // K rows of W values: pw_z[k * W + w]

  double pw(int k, int w) const { return pw_z[static_cast<size_t>(k) * W + w]; }
};

// The p(z) file's text: K values, each followed by a space, no line end.
std::string pz_text(const TopicModel& m);
std::string pz_text(const std::vector<double>& pz);
// Appends one line of the p(w|z) file: the W values of `row`, each followed
// by a space, then "\n".
void append_pw_z_row(const double* row, int W, std::string& out);
// The p(w|z) file's text: K lines of W values, each value followed by a
// space, each line ended by "\n".
std::string pw_z_text(const TopicModel& m);
// Writes the same text to `out` one line at a time, without holding the
// whole text in memory.
void write_pw_z(const TopicModel& m, std::ostream& out);

}  // namespace kernel
