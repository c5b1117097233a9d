/*
 * Reads and writes a model directory: a JSON description and two text files with the values of
 * p(z) and p(w|z). Loading starts with read_meta(), whose topic count forms the names of the value
 * files and, with the vocabulary size, fixes how many values load_model() must find. Saving goes
 * the other way and finishes all three files before it publishes the first. Errors in the content
 * come back as a Status that names the file.
 */
#include "cli/model_dir.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "cli/atomic_file.h"
#include "cli/input_file.h"
#include "cli/json_text.h"

namespace btm_cli {

using nlohmann::json;

namespace {

// The writer and check_format() share these two constants; changing either makes this code refuse
// the directories written before.
const char kFormat[] = "btm-cli model";
const int kFormatVersion = 1;

// Reads the integer json[key] into `value` when it lies in [lo, hi].
template <class T>
Status get_int(const json& j, const char* key, T lo, T hi, T& value, const std::string& at) {
  auto it = j.find(key);
  if (it == j.end()) return Status::data(at + "the field \"" + key + "\" is missing");
  bool ok = it->is_number_integer();
  // The parser stores non-negative integers as unsigned and negative ones as signed, so each kind
  // is compared in its own 64-bit type before narrowing to T. Otherwise 4294967297 would turn into
  // 1 as a 32-bit int and be accepted.
  if (ok && it->is_number_unsigned()) ok = it->get<uint64_t>() <= static_cast<uint64_t>(hi);
  // This stops -1 before it could become a huge value in an unsigned field such as the seed.
  if (ok && !it->is_number_unsigned()) ok = it->get<int64_t>() >= static_cast<int64_t>(lo);
  if (ok) value = it->get<T>();
  // Catches what the one-sided tests let through, such as 0 for a field that starts at 1. By then
  // `value` has been overwritten, so callers must not use it after a failure.
  if (ok && value >= lo && value <= hi) return Status::ok();
  return Status::data(at + "the field \"" + key + "\" must be an integer from " +
                      std::to_string(lo) + " to " + std::to_string(hi));
}

// Reads the finite positive number json[key] into `value`.
Status get_positive(const json& j, const char* key, double& value, const std::string& at) {
  auto it = j.find(key);
  if (it == j.end()) return Status::data(at + "the field \"" + key + "\" is missing");
  if (it->is_number()) value = it->get<double>();
  // The type is tested again because `value` still holds its old content when the field is no
  // number.
  if (it->is_number() && std::isfinite(value) && value > 0) return Status::ok();
  return Status::data(at + "the field \"" + key + "\" must be a positive number");
}

Status get_text(const json& j, const char* key, std::string& value, const std::string& at) {
  auto it = j.find(key);
  // A missing field and one of another type give the same message; an empty text is accepted.
  if (it == j.end() || !it->is_string())
    return Status::data(at + "the field \"" + key + "\" must be a text");
  value = it->get<std::string>();
  return Status::ok();
}

Status check_format(const json& j, const std::string& at) {
  if (!j.is_object()) return Status::data(at + "expected a JSON object");
  auto f = j.find("format");
  if (f == j.end() || *f != kFormat)
    return Status::data(at + "not a btm-cli model description (\"format\" is not \"" +
                        std::string(kFormat) + "\")");
  auto v = j.find("format_version");
  if (v == j.end() || *v != kFormatVersion)
    return Status::data(at + "unsupported \"format_version\" (this tool reads version " +
                        std::to_string(kFormatVersion) + ")");
  return Status::ok();
}

Status from_json(const json& j, ModelMeta& m, const std::string& at) {
  // The format comes first, so JSON of another kind is reported as such rather than as lacking
  // some field. Each later step runs only while all before it succeeded: the first bad field is
  // the one reported, and `m` may then be partly filled. Keys not asked for here, such as "files",
  // are ignored.
  Status st = check_format(j, at);
  if (st.is_ok()) st = get_int(j, "topics", 1, INT_MAX, m.topics, at);
  if (st.is_ok()) st = get_int(j, "vocab_size", 1, INT_MAX, m.vocab_size, at);
  if (st.is_ok()) st = get_positive(j, "alpha", m.alpha, at);
  if (st.is_ok()) st = get_positive(j, "beta", m.beta, at);
  if (st.is_ok()) st = get_int(j, "iterations", 0, INT_MAX, m.iterations, at);
  if (st.is_ok()) st = get_int(j, "iterations_done", 0, INT_MAX, m.iterations_done, at);
  if (st.is_ok()) st = get_int(j, "save_every", 1, INT_MAX, m.save_every, at);
  if (st.is_ok()) st = get_int(j, "window", 2, INT_MAX, m.window, at);
  // T is deduced from both limits and the field together, so the three must have the same type;
  // hence the suffix on 0u here and on the zeros for the wider counts below.
  if (st.is_ok()) st = get_int(j, "seed", 0u, UINT32_MAX, m.seed, at);
  if (st.is_ok()) st = get_int(j, "threads", 1, INT_MAX, m.threads, at);
  if (st.is_ok()) st = get_text(j, "corpus", m.corpus, at);
  if (st.is_ok()) st = get_text(j, "vocab", m.vocab, at);
  if (st.is_ok()) st = get_int(j, "documents", 0LL, LLONG_MAX, m.documents, at);
  if (st.is_ok()) st = get_int(j, "tokens", 0LL, LLONG_MAX, m.tokens, at);
  if (st.is_ok()) st = get_int(j, "terms", 0ULL, ULLONG_MAX, m.terms, at);
  if (st.is_ok()) st = get_text(j, "tool_version", m.tool_version, at);
  return st;
}

}  // namespace

std::string in_dir(const std::string& dir, const std::string& name) {
  // An empty directory gives the bare name, relative to the current directory; "m" and "m/" both
  // give "m/model.json".
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string meta_path(const std::string& dir) { return in_dir(dir, "model.json"); }

std::string meta_text(const ModelMeta& m) {
  // from_json() looks fields up by these same keys, so a key renamed here must be renamed there
  // too.
  json j = {
      {"format", kFormat},
      {"format_version", kFormatVersion},
      {"tool_version", m.tool_version},
      {"topics", m.topics},
      {"vocab_size", m.vocab_size},
      {"alpha", m.alpha},
      {"beta", m.beta},
      {"iterations", m.iterations},
      {"iterations_done", m.iterations_done},
      {"save_every", m.save_every},
      {"window", m.window},
      {"triple_window", fixed_run::triple_window},
      {"seed", m.seed},
      {"threads", m.threads},
      {"corpus", m.corpus},
      {"vocab", m.vocab},
      {"documents", m.documents},
      {"tokens", m.tokens},
      {"terms", m.terms},
      {"files", {{"pz", model_file_name(m.topics, "pz")}, {"pw_z", model_file_name(m.topics, "pw_z")}}},
  };
  return json_text(j) + "\n";
}

Status read_meta(const std::string& dir, ModelMeta& out) {
  std::string path = meta_path(dir);
  InputFile in;
  Status st = in.open(path);
  if (!st.is_ok()) return Status::data(st.message() + " (is " + dir +
                                       " a model directory written by btm-cli train?)");
  std::string text, line;
  while (in.next_line(line)) text += line + "\n";
  if (in.failed()) return in.read_status();
  json j;
  // The two specific handlers must precede json::exception, their common base, which would
  // otherwise take both and lose the byte position.
  try {
    j = json::parse(text);
  } catch (const json::parse_error& e) {
    return Status::data(path + ": not valid JSON (at byte " + std::to_string(e.byte) + ")");
  } catch (const json::out_of_range&) {
    return Status::data(path + ": not valid JSON (a number is out of range)");
  } catch (const json::exception&) {
    return Status::data(path + ": not valid JSON");
  }
  return from_json(j, out, path + ": ");
}

namespace {

const double kSumTolerance = 1e-4;

// No line feed in the list, because next_line() has already removed it.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A stream prints the tolerance as 0.0001, where std::to_string would pad it to 0.000100.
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
    // From here to `i` is one value. In "0.5  0.25" the second starts at index 5 and is reported
    // as column 6.
    size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    std::string at = where(in.name(), in.line_number(), start + 1);
    double v = 0;
    // from_chars ignores the locale, so the decimal point is the same everywhere. It stops at the
    // first character that does not fit, which is why each test below also asks whether it got to
    // the end: "0.5x" is refused, not read as 0.5.
    auto res = std::from_chars(line.data() + start, line.data() + i, v);
    // Tells a well-formed number that a double cannot hold, such as 1e999, from text that is no
    // number.
    if (res.ec == std::errc::result_out_of_range && res.ptr == line.data() + i)
      return Status::data(at + "the value " + shown(line.substr(start, i - start)) + " is out of range");
    if (res.ec != std::errc() || res.ptr != line.data() + i)
      return Status::data(at + "\"" + shown(line.substr(start, i - start)) +
                          "\" is not a number");
    // from_chars accepts "inf" and "nan", so finiteness needs its own test; NaN would also slip
    // past v <= 0.
    if (!std::isfinite(v) || v <= 0)
      return Status::data(at + "the value " + shown(line.substr(start, i - start)) +
                          " is not finite and positive");
    // Values read before a bad one stay in `out`, so its content means nothing after an error.
    out.push_back(v);
  }
  return Status::ok();
}

Status check_sum(const double* v, size_t n, const std::string& at, const std::string& what) {
  double s = 0;
  for (size_t i = 0; i < n; ++i) s += v[i];
  if (std::fabs(s - 1) < kSumTolerance) return Status::ok();
  return Status::data(at + what + " sums to " + number_text(s) + ", expected 1 (within " +
                      number_text(kSumTolerance) + ")");
}

Status load_pz(const std::string& path, const ModelMeta& meta, kernel::TopicModel& out) {
  // The values may be spread over lines in any way, since only their total count is checked. They
  // are appended, so out.pz must start empty.
  InputFile in;
  Status st = in.open(path);
  std::string line;
  while (st.is_ok() && in.next_line(line)) st = scan_values(in, line, out.pz);
  // Must precede in.failed(), which needs a stream that was opened.
  if (!st.is_ok()) return st;
  if (in.failed()) return in.read_status();
  if (out.pz.size() != static_cast<size_t>(meta.topics))
    return Status::data(path + ": holds " + std::to_string(out.pz.size()) + " values, expected " +
                        std::to_string(meta.topics) + " (\"topics\" in model.json)");
  return check_sum(out.pz.data(), out.pz.size(), path + ": ", "p(z)");
}

Status load_pw_z(const std::string& path, const ModelMeta& meta, kernel::TopicModel& out) {
  InputFile in;
  Status st = in.open(path);
  if (!st.is_ok()) return st;
  const size_t W = meta.vocab_size;
  std::string line;
  size_t rows = 0;
  while (in.next_line(line)) {
    std::string at = where(in.name(), in.line_number());
    // Tested before the line is scanned, so a file that is too long never grows the matrix beyond
    // topics times vocabulary size. A blank line counts as a row too and is refused, here or for
    // its 0 values.
    if (rows == static_cast<size_t>(meta.topics))
      return Status::data(at + "more than " + std::to_string(meta.topics) +
                          " rows, one per topic (\"topics\" in model.json)");
    // Rows lie end to end in one vector: with W = 3, row 2 starts at index 6.
    size_t before = out.pw_z.size();
    st = scan_values(in, line, out.pw_z);
    if (!st.is_ok()) return st;
    size_t n = out.pw_z.size() - before;
    if (n != W)
      return Status::data(at + "row " + std::to_string(rows) + " holds " + std::to_string(n) +
                          " values, expected " + std::to_string(W) +
                          " (\"vocab_size\" in model.json)");
    // The address is taken only now because appending the row may have moved the vector's storage.
    st = check_sum(out.pw_z.data() + before, W, at, "row " + std::to_string(rows));
    if (!st.is_ok()) return st;
    ++rows;
  }
  // Comes before the row count, or a read error halfway would be reported as a file with too few
  // rows.
  if (in.failed()) return in.read_status();
  if (rows != static_cast<size_t>(meta.topics))
    return Status::data(path + ": holds " + std::to_string(rows) + " rows, expected " +
                        std::to_string(meta.topics) + ", one per topic (\"topics\" in model.json)");
  return Status::ok();
}

}  // namespace

std::string model_file_name(int K, const std::string& ext) {
  // For K = 20 and "pz" this is "k20.pz".
  return "k" + std::to_string(K) + "." + ext;
}

std::string model_file(const std::string& dir, int K, const std::string& ext) {
  return in_dir(dir, model_file_name(K, ext));
}

Status load_model(const std::string& dir, const ModelMeta& meta, kernel::TopicModel& out) {
  // The loaders append, so a model left from an earlier load must be cleared first. After a
  // failure `out` may hold part of the new one.
  out = kernel::TopicModel();
  out.K = meta.topics;
  out.W = meta.vocab_size;
  Status st = load_pz(model_file(dir, meta.topics, "pz"), meta, out);
  if (st.is_ok()) st = load_pw_z(model_file(dir, meta.topics, "pw_z"), meta, out);
  return st;
}

Status save_model(const std::string& dir, const kernel::TopicModel& model, const ModelMeta& meta) {
  // Declared outside both loops because each file has to live from its writing to its publishing.
  // The names come from meta.topics but the values from `model`, so the two must agree on the
  // number of topics, or load_model() will refuse the result.
  AtomicFile files[3];
  const std::string paths[3] = {model_file(dir, meta.topics, "pz"),
                                model_file(dir, meta.topics, "pw_z"), meta_path(dir)};
  for (int i = 0; i < 3; ++i) {
    Status st = files[i].open(paths[i]);
    if (!st.is_ok()) return st;
    if (i == 0) files[i].stream() << kernel::pz_text(model);
    if (i == 1) kernel::write_pw_z(model, files[i].stream());  // line by line: no copy in memory
    if (i == 2) files[i].stream() << meta_text(meta);
    // Finishing each file here means that a failed write in any of the three returns before one is
    // published.
    st = files[i].finish();
    if (!st.is_ok()) return st;
  }
  // Publishes in the order of `paths`, the description last, and stops at the first failure, so a
  // new model.json appears only after both value files are in place.
  for (auto& f : files) {
    Status st = f.publish();
    if (!st.is_ok()) return st;
  }
  return Status::ok();
}

}  // namespace btm_cli
