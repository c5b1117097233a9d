/*
 * Reads the JSON result of a tune run into a TuneCurve and refuses whatever would not make a
 * consistent curve. read_tune_curve loads the text up to a size limit and hands it to
 * parse_tune_curve, which parses the JSON, takes out the fields and ends with check_tune_curve.
 * Faults travel up as a Status: the inner functions say what is wrong, and parse_tune_curve puts
 * the source's name in front.
 */
#include "report/tune_curve.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cmath>
#include <set>

#include "store/input_file.h"
#include "store/json_text.h"

namespace report {

using base::Status;
using nlohmann::json;

namespace {

// The longest tune file read: a few hundred bytes per K.
const size_t kMaxTuneBytes = 16u << 20;

// Only JSON integers pass, so 10.0 and "10" are refused. Testing the range on a long long first
// makes the callers' later get<int>() lossless.
bool whole_number(const json& v, long long lo, long long hi) {
  if (!v.is_number_integer()) return false;
  const long long x = v.get<long long>();
  return x >= lo && x <= hi;
}

// A metric of a row: a number, or null (tune's value for none) as NaN.
Status metric(const json& row, const std::string& at, const char* key, bool null_ok, double& out) {
  auto it = row.find(key);
  // A missing key is a fault even where null is allowed.
  if (it == row.end()) return Status::data(at + " has no \"" + key + "\"");
  if (it->is_null() && null_ok) {
    out = std::nan("");
    return Status::ok();
  }
  if (!it->is_number())
    return Status::data(at + " \"" + key + "\" must be a number" + (null_ok ? " or null" : "") + ", not " +
                        it->dump());
  out = it->get<double>();
  return Status::ok();
}

Status parse(const json& j, TuneCurve& out) {
  if (!j.is_object()) return Status::data("not an object of btm-cli tune --format json");
  auto rows = j.find("rows");
  if (rows == j.end()) return Status::data("has no \"rows\"");
  if (!rows->is_array()) return Status::data("\"rows\" must be a list");
  for (size_t i = 0; i < rows->size(); ++i) {
    const json& row = (*rows)[i];
    const std::string at = "rows[" + std::to_string(i) + "]";
    if (!row.is_object()) return Status::data(at + " must be an object");
    auto k = row.find("topics");
    if (k == row.end()) return Status::data(at + " has no \"topics\"");
    if (!whole_number(*k, 1, INT_MAX))
      return Status::data(at + " \"topics\" must be a whole number of 1 or more, not " + k->dump());
    TunePoint p;
    p.topics = k->get<int>();
    // Each metric is read only if those before it were fine, so the first fault in this order is
    // the one reported. The time is the one metric that may not be null.
    Status st = metric(row, at, "heldout_perplexity", true, p.heldout_perplexity);
    if (st.is_ok()) st = metric(row, at, "npmi", true, p.npmi);
    if (st.is_ok()) st = metric(row, at, "diversity", true, p.diversity);
    if (st.is_ok()) st = metric(row, at, "seconds", false, p.seconds);
    if (!st.is_ok()) return st;
    // Points go straight into `out`, so a fault in a later row leaves earlier ones behind;
    // parse_tune_curve clears them.
    out.points.push_back(p);
  }
  auto pick = j.find("pick");
  if (pick == j.end()) return Status::data("has no \"pick\"");
  if (!whole_number(*pick, 1, INT_MAX))
    return Status::data("\"pick\" must be a whole number of 1 or more, not " + pick->dump());
  out.pick = pick->get<int>();
  auto reason = j.find("reason");
  if (reason == j.end()) return Status::data("has no \"reason\"");
  if (!reason->is_string()) return Status::data("\"reason\" must be a string, not " + reason->dump());
  out.reason = reason->get<std::string>();
  // Rules that span rows, such as distinct K and a pick among them, can be tested only once
  // everything is read.
  return check_tune_curve(out);
}

}  // namespace

// Repeats the lower bound on K that parse has already tested, because a curve built without JSON
// comes only through here.
Status check_tune_curve(const TuneCurve& c) {
  if (c.points.empty()) return Status::data("\"rows\" is empty: tune tried no K");
  std::set<int> seen;
  for (const TunePoint& p : c.points) {
    if (p.topics < 1)
      return Status::data("a row's \"topics\" must be 1 or more, not " + std::to_string(p.topics));
    // insert reports false in `second` for a K already present: rows 10, 20, 10 are refused at the
    // third.
    if (!seen.insert(p.topics).second)
      return Status::data("\"rows\" hold K = " + std::to_string(p.topics) + " twice");
  }
  if (!seen.count(c.pick))
    return Status::data("\"pick\" " + std::to_string(c.pick) + " is the K of no row");
  return Status::ok();
}

Status parse_tune_curve(const std::string& text, const std::string& source, TuneCurve& out) {
  out = TuneCurve();
  json j;
  std::string why;
  Status st = store::parse_json(text, j, why)
                  ? parse(j, out)
                  : Status::data(why + ": not the output of btm-cli tune --format json");
  if (!st.is_ok()) {
    // Drops the points read before the fault, so a caller never sees half a curve.
    out = TuneCurve();
    return st.prefixed(source + ": ");
  }
  return st;
}

// When opening or reading fails, or the file is too long, `out` keeps its former content; it is
// reset only once parsing begins.
Status read_tune_curve(const std::string& path, TuneCurve& out) {
  store::InputFile in;
  Status st = in.open(path);
  if (!st.is_ok()) return st;
  std::string text;
  char buf[1 << 16];
  for (size_t n; (n = in.read_bytes(buf, sizeof buf)) > 0;) {
    text.append(buf, n);
    // Tested after each block, so an endless input is given up at most one 64 KB block past the
    // limit instead of filling memory.
    if (text.size() > kMaxTuneBytes)
      return Status::data(in.name() + ": longer than " + std::to_string(kMaxTuneBytes >> 20) +
                          " MB: not a file of btm-cli tune");
  }
  // The loop ends whenever no bytes come, so the status must tell a read error from the end of the
  // input before the text is parsed.
  st = in.read_status();
  if (!st.is_ok()) return st;
  return parse_tune_curve(text, in.name(), out);
}

}  // namespace report
