/*
 * Loads a model's two text files into an engine::TopicModel and refuses contents that do not fit
 * the metadata. load_model empties the output, then runs load_pz and, if that succeeds, load_pw_z;
 * the first failed status ends the load and can leave the output partly filled. Both loaders pull
 * lines from an InputFile, let scan_values append the numbers to one flat vector, and then test
 * counts and sums.
 */
#include "model_files.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

#include "input_file.h"

namespace btm_cli {

namespace {

const double kSumTolerance = 1e-4;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string number_text(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Appends the values of one line to `out`; each must be a finite positive
// number.
Status scan_values(const InputFile& in, const std::string& line, std::vector<double>& out) {
  size_t i = 0;
  while (i < line.size()) {
    if (is_blank(line[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    // The column is counted in bytes, from 1.
    std::string at = where(in.name(), in.line_number(), start + 1);
    double v = 0;
    auto res = std::from_chars(line.data() + start, line.data() + i, v);
    // from_chars consumes the whole of 1e999 yet reports a range error, so that case gets its own
    // message; 1e999x falls through to the next check.
    if (res.ec == std::errc::result_out_of_range && res.ptr == line.data() + i)
      return Status::data(at + "the value " + line.substr(start, i - start) + " is out of range");
    // Parsing stops at the first character that does not fit, so 0.5abc yields 0.5 without an
    // error code; comparing the end pointer is what refuses it.
    if (res.ec != std::errc() || res.ptr != line.data() + i)
      return Status::data(at + "\"" + line.substr(start, std::min<size_t>(i - start, 40)) +
                          "\" is not a number");
    // from_chars also accepts inf and nan, hence the explicit test.
    if (!std::isfinite(v) || v <= 0)
      return Status::data(at + "the value " + line.substr(start, i - start) +
                          " is not finite and positive");
    out.push_back(v);
  }
  return Status::ok();
}

// The tolerance is absolute: a sum of 1.00005 passes, while 0.9998 is off by 0.0002 and fails.
Status check_sum(const double* v, size_t n, const std::string& at, const std::string& what) {
  double s = 0;
  for (size_t i = 0; i < n; ++i) s += v[i];
  if (std::fabs(s - 1) < kSumTolerance) return Status::ok();
  return Status::data(at + what + " sums to " + number_text(s) + ", expected 1 (within " +
                      number_text(kSumTolerance) + ")");
}

// Line breaks carry no meaning here: the values of all lines go into one vector, and only their
// total number must equal K.
Status load_pz(const std::string& path, const ModelMeta& meta, engine::TopicModel& out) {
  InputFile in;
  Status st = in.open(path);
  std::string line;
  while (st.is_ok() && in.next_line(line)) st = scan_values(in, line, out.pz);
  if (!st.is_ok()) return st;
  if (in.failed()) return Status::data("cannot read " + path);
  if (out.pz.size() != static_cast<size_t>(meta.topics))
    return Status::data(path + ": holds " + std::to_string(out.pz.size()) + " values, expected " +
                        std::to_string(meta.topics) + " (\"topics\" in model.json)");
  return check_sum(out.pz.data(), out.pz.size(), path + ": ", "p(z)");
}

Status load_pw_z(const std::string& path, const ModelMeta& meta, engine::TopicModel& out) {
  InputFile in;
  Status st = in.open(path);
  if (!st.is_ok()) return st;
  const size_t W = meta.vocab_size;
  std::string line;
  size_t rows = 0;
  while (in.next_line(line)) {
    std::string at = where(in.name(), in.line_number());
    // Tested before scanning, so that a surplus line is refused before its values are stored.
    if (rows == static_cast<size_t>(meta.topics))
      return Status::data(at + "more than " + std::to_string(meta.topics) +
                          " rows, one per topic (\"topics\" in model.json)");
    // Rows lie end to end, so this is also the row's offset: with W = 1000, row 2 starts at 2000.
    size_t before = out.pw_z.size();
    st = scan_values(in, line, out.pw_z);
    if (!st.is_ok()) return st;
    size_t n = out.pw_z.size() - before;
    if (n != W)
      return Status::data(at + "row " + std::to_string(rows) + " holds " + std::to_string(n) +
                          " values, expected " + std::to_string(W) +
                          " (\"vocab_size\" in model.json)");
    // The row's address is taken only now, because appending may have moved the vector's storage.
    st = check_sum(out.pw_z.data() + before, W, at, "row " + std::to_string(rows));
    if (!st.is_ok()) return st;
    ++rows;
  }
  if (in.failed()) return Status::data("cannot read " + path);
  if (rows != static_cast<size_t>(meta.topics))
    return Status::data(path + ": holds " + std::to_string(rows) + " rows, expected " +
                        std::to_string(meta.topics) + ", one per topic (\"topics\" in model.json)");
  return Status::ok();
}

}  // namespace

std::string model_file_name(int K, const std::string& ext) {
  return "k" + std::to_string(K) + "." + ext;
}

std::string model_file(const std::string& dir, int K, const std::string& ext) {
  return in_dir(dir, model_file_name(K, ext));
}

Status load_model(const std::string& dir, const ModelMeta& meta, engine::TopicModel& out) {
  // The loaders append, so values left from an earlier load would be counted with the new ones.
  out = engine::TopicModel();
  out.K = meta.topics;
  out.W = meta.vocab_size;
  Status st = load_pz(model_file(dir, meta.topics, "pz"), meta, out);
  if (st.is_ok()) st = load_pw_z(model_file(dir, meta.topics, "pw_z"), meta, out);
  return st;
}

}  // namespace btm_cli
