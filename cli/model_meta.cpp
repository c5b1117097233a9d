/*
 * Converts ModelMeta to and from the JSON text of model.json. For reading, read_meta opens and
 * parses the file and passes the result to from_json, which runs check_format first and then reads
 * field by field through the typed getters, stopping at the first failure. For writing, meta_text
 * only builds the text; it also records the triple window and the model file names, which
 * from_json does not read back. A field added to one direction has to be added to the other.
 */
#include "model_meta.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "model_files.h"

namespace btm_cli {

using nlohmann::json;

namespace {

const char kFormat[] = "btm-cli model";
const int kFormatVersion = 1;

// Reads the integer json[key] into `value` when it lies in [lo, hi].
template <class T>
Status get_int(const json& j, const char* key, T lo, T hi, T& value, const std::string& at) {
  auto it = j.find(key);
  if (it == j.end()) return Status::data(at + "the field \"" + key + "\" is missing");
  bool ok = it->is_number_integer();
  // The parser stores non-negative integers as unsigned and negative ones as signed, so each kind
  // is tested here against the bound it could overflow.
  if (ok && it->is_number_unsigned()) ok = it->get<uint64_t>() <= static_cast<uint64_t>(hi);
  // For an unsigned T, lo is 0, so -1 is refused here instead of wrapping to a huge value.
  if (ok && !it->is_number_unsigned()) ok = it->get<int64_t>() >= static_cast<int64_t>(lo);
  if (ok) value = it->get<T>();
  // Catches the remaining bound: topics = 0 passes the tests above and fails here against lo = 1,
  // with `value` already overwritten.
  if (ok && value >= lo && value <= hi) return Status::ok();
  return Status::data(at + "the field \"" + key + "\" must be an integer from " +
                      std::to_string(lo) + " to " + std::to_string(hi));
}

// Reads the finite positive number json[key] into `value`.
Status get_positive(const json& j, const char* key, double& value, const std::string& at) {
  auto it = j.find(key);
  if (it == j.end()) return Status::data(at + "the field \"" + key + "\" is missing");
  // Integers count as numbers too, so an alpha written as 1 is accepted.
  if (it->is_number()) value = it->get<double>();
  if (it->is_number() && std::isfinite(value) && value > 0) return Status::ok();
  return Status::data(at + "the field \"" + key + "\" must be a positive number");
}

// An empty text is valid, as `vocab` needs for a model without a vocabulary.
Status get_text(const json& j, const char* key, std::string& value, const std::string& at) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string())
    return Status::data(at + "the field \"" + key + "\" must be a text");
  value = it->get<std::string>();
  return Status::ok();
}

Status check_format(const json& j, const std::string& at) {
  if (!j.is_object()) return Status::data(at + "expected a JSON object");
  auto f = j.find("format");
  // Comparing with a JSON value of another type gives unequal rather than an exception, so a
  // numeric "format" also ends in this message.
  if (f == j.end() || *f != kFormat)
    return Status::data(at + "not a btm-cli model description (\"format\" is not \"" +
                        std::string(kFormat) + "\")");
  auto v = j.find("format_version");
  if (v == j.end() || *v != kFormatVersion)
    return Status::data(at + "unsupported \"format_version\" (this tool reads version " +
                        std::to_string(kFormatVersion) + ")");
  return Status::ok();
}

// Fields read before a failure stay set in `m`, so its contents count only when the status is ok.
Status from_json(const json& j, ModelMeta& m, const std::string& at) {
  Status st = check_format(j, at);
  if (st.is_ok()) st = get_int(j, "topics", 1, INT_MAX, m.topics, at);
  if (st.is_ok()) st = get_int(j, "vocab_size", 1, INT_MAX, m.vocab_size, at);
  if (st.is_ok()) st = get_positive(j, "alpha", m.alpha, at);
  if (st.is_ok()) st = get_positive(j, "beta", m.beta, at);
  if (st.is_ok()) st = get_int(j, "iterations", 0, INT_MAX, m.iterations, at);
  if (st.is_ok()) st = get_int(j, "iterations_done", 0, INT_MAX, m.iterations_done, at);
  if (st.is_ok()) st = get_int(j, "save_every", 1, INT_MAX, m.save_every, at);
  // A pair needs two positions: with a window of 1, for_each_term would produce no pairs.
  if (st.is_ok()) st = get_int(j, "window", 2, INT_MAX, m.window, at);
  if (st.is_ok()) st = get_int(j, "seed", 0u, UINT32_MAX, m.seed, at);
  if (st.is_ok()) st = get_int(j, "threads", 1, INT_MAX, m.threads, at);
  if (st.is_ok()) st = get_text(j, "corpus", m.corpus, at);
  if (st.is_ok()) st = get_text(j, "vocab", m.vocab, at);
  // T is deduced from both limits and the field together, so the literal's suffix must match the
  // field's type.
  if (st.is_ok()) st = get_int(j, "documents", 0LL, LLONG_MAX, m.documents, at);
  if (st.is_ok()) st = get_int(j, "tokens", 0LL, LLONG_MAX, m.tokens, at);
  if (st.is_ok()) st = get_int(j, "terms", 0ULL, ULLONG_MAX, m.terms, at);
  if (st.is_ok()) st = get_text(j, "tool_version", m.tool_version, at);
  return st;
}

}  // namespace

std::string in_dir(const std::string& dir, const std::string& name) {
  // Without this case an empty directory would turn "model.json" into "/model.json", a path at the
  // root.
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string meta_path(const std::string& dir) { return in_dir(dir, "model.json"); }

std::string meta_text(const ModelMeta& m) {
  // nlohmann turns a braced list into an object when each element is a pair that starts with a
  // string; the nested "files" list relies on this as well.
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
      {"triple_window", 10},
      {"seed", m.seed},
      {"threads", m.threads},
      {"corpus", m.corpus},
      {"vocab", m.vocab},
      {"documents", m.documents},
      {"tokens", m.tokens},
      {"terms", m.terms},
      {"files", {{"pz", model_file_name(m.topics, "pz")}, {"pw_z", model_file_name(m.topics, "pw_z")}}},
  };
  return j.dump(2) + "\n";
}

Status read_meta(const std::string& dir, ModelMeta& out) {
  std::string path = meta_path(dir);
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::data("cannot open " + path + ": " + std::strerror(errno) +
                               " (is " + dir + " a model directory written by btm-cli train?)");
  json j;
  try {
    // An empty file and text after the JSON value both raise parse_error. Valid JSON that is not
    // an object gets through and is refused by check_format.
    j = json::parse(in);
  } catch (const json::parse_error& e) {
    return Status::data(path + ": not valid JSON (at byte " + std::to_string(e.byte) + ")");
  }
  return from_json(j, out, path + ": ");
}

}  // namespace btm_cli
