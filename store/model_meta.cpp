/*
 * Converts a model's metadata between ModelMeta and JSON. Reading checks the format and version
 * first, then goes field by field while one status stays ok, so the first error is the one
 * returned and the fields stored before it remain in the output. The version decides whether file
 * records are expected and under which role the p(w|z) file is looked up. Writing derives the
 * version from counts_format and leaves out optional keys that do not apply, which the reader
 * accepts as absent.
 */
#include "store/model_meta.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "kernel/fixed_run.h"
#include "store/json_text.h"

namespace store {

using nlohmann::json;

namespace {

const char kFormat[] = "btm-cli model";
// Version 2 records each model file's length and checksum; version 3 is
// version 2 with p(w|z) in the binary counts file ("counts" in place of
// "pw_z" in "files", and "counts_format_version"); version 1 (written
// before records) is still read.
const int kFormatVersion = 2;
const int kCountsVersion = 3;

// Reads the integer json[key] into `value` when it lies in [lo, hi].
template <class T>
base::Status get_int(const json& j, const char* key, T lo, T hi, T& value, const std::string& at) {
  auto it = j.find(key);
  if (it == j.end()) return base::Status::data(at + "the field \"" + key + "\" is missing");
  bool ok = it->is_number_integer();
  // The range is tested at 64 bits before the value is narrowed to T: 4294967301 narrowed to a
  // 32-bit int would become 5 and pass for a topic count. The parser keeps non-negative integers
  // as unsigned and negative ones as signed, so each kind is compared in its own type.
  if (ok && it->is_number_unsigned()) ok = it->get<uint64_t>() <= static_cast<uint64_t>(hi);
  if (ok && !it->is_number_unsigned()) ok = it->get<int64_t>() >= static_cast<int64_t>(lo);
  if (ok) value = it->get<T>();
  // Catches the bound not tested above, such as 0 for a field that starts at 1. By then value is
  // overwritten, even when an error is returned.
  if (ok && value >= lo && value <= hi) return base::Status::ok();
  return base::Status::data(at + "the field \"" + key + "\" must be an integer from " + std::to_string(lo) +
                            " to " + std::to_string(hi));
}

// Reads the finite positive number json[key] into `value`.
base::Status get_positive(const json& j, const char* key, double& value, const std::string& at) {
  auto it = j.find(key);
  if (it == j.end()) return base::Status::data(at + "the field \"" + key + "\" is missing");
  // Stored before the checks, so a zero or negative number ends up in value although an error is
  // returned.
  if (it->is_number()) value = it->get<double>();
  if (it->is_number() && std::isfinite(value) && value > 0) return base::Status::ok();
  return base::Status::data(at + "the field \"" + key + "\" must be a positive number");
}

base::Status get_text(const json& j, const char* key, std::string& value, const std::string& at) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string())
    return base::Status::data(at + "the field \"" + key + "\" must be a text");
  value = it->get<std::string>();
  return base::Status::ok();
}

// files.<key>: {"name": ..., "bytes": ..., "fnv1a64": ...}
base::Status get_record(const json& j, const char* key, FileRecord& r, const std::string& at) {
  auto files = j.find("files");
  if (files == j.end() || !files->is_object() || files->find(key) == files->end() ||
      !(*files)[key].is_object())
    return base::Status::data(at + "the record \"files\": {\"" + key + "\": {...}} is missing");
  const json& f = (*files)[key];
  const std::string where_ = at + "in \"files\", \"" + key + "\": ";
  base::Status st = get_text(f, "name", r.name, where_);
  if (st.is_ok()) st = get_int(f, "bytes", 0ULL, ULLONG_MAX, r.bytes, where_);
  if (st.is_ok()) st = get_text(f, "fnv1a64", r.fnv1a64, where_);
  // A record holds a bare file name: an empty one, or one with a slash such as sub/k20.pz, is
  // refused.
  if (st.is_ok() && (r.name.empty() || r.name.find('/') != std::string::npos))
    st = base::Status::data(where_ + "the field \"name\" must be a file name");
  return st;
}

base::Status check_format(const json& j, const std::string& at) {
  if (!j.is_object()) return base::Status::data(at + "expected a JSON object");
  auto f = j.find("format");
  if (f == j.end() || *f != kFormat)
    return base::Status::data(at + "not a btm-cli model description (\"format\" is not \"" +
                              std::string(kFormat) + "\")");
  auto v = j.find("format_version");
  if (v == j.end() || !(*v == 1 || *v == kFormatVersion || *v == kCountsVersion))
    return base::Status::data(at + "unsupported \"format_version\" (this tool reads versions 1 to " +
                              std::to_string(kCountsVersion) + ")");
  return base::Status::ok();
}

}  // namespace

base::Status meta_from_json(const json& j, ModelMeta& m, const std::string& at) {
  base::Status st = check_format(j, at);
  // T is deduced from both bounds and the field, so the three must share one type; hence 0u for
  // the seed and 0LL or 0ULL for the counts further down.
  if (st.is_ok()) st = get_int(j, "topics", 1, INT_MAX, m.topics, at);
  if (st.is_ok()) st = get_int(j, "vocab_size", 1, INT_MAX, m.vocab_size, at);
  if (st.is_ok()) st = get_positive(j, "alpha", m.alpha, at);
  if (st.is_ok()) st = get_positive(j, "beta", m.beta, at);
  if (st.is_ok()) st = get_int(j, "iterations", 0, INT_MAX, m.iterations, at);
  if (st.is_ok()) st = get_int(j, "iterations_done", 0, INT_MAX, m.iterations_done, at);
  // Compared only once each field has passed its own range: 1200 done of 1000 is refused, 1000 of
  // 1000 is accepted.
  if (st.is_ok() && m.iterations_done > m.iterations)
    st = base::Status::data(at + "the field \"iterations_done\" (" + std::to_string(m.iterations_done) +
                            ") exceeds \"iterations\" (" + std::to_string(m.iterations) + ")");
  if (st.is_ok()) st = get_int(j, "save_every", 1, INT_MAX, m.save_every, at);
  if (st.is_ok()) st = get_int(j, "window", 2, INT_MAX, m.window, at);
  if (st.is_ok()) st = get_int(j, "seed", 0u, UINT32_MAX, m.seed, at);
  if (st.is_ok()) st = get_int(j, "threads", 1, INT_MAX, m.threads, at);
  // to_json writes this key only above 1; when it is absent, m.ranks keeps the value it came with.
  if (st.is_ok() && j.contains("ranks")) st = get_int(j, "ranks", 1, INT_MAX, m.ranks, at);
  // Metadata without the key is read as a run of the exact sampler.
  std::string sampler = engine::sampler_name(engine::Sampler::exact);
  if (st.is_ok() && j.find("sampler") != j.end()) st = get_text(j, "sampler", sampler, at);
  if (st.is_ok() && !engine::parse_sampler(sampler, m.sampler))
    st = base::Status::data(at + "the field \"sampler\" must be \"exact\" or \"mh\"");
  if (st.is_ok() && m.sampler == engine::Sampler::mh)
    st = get_int(j, "mh_steps", 1, INT_MAX, m.mh_steps, at);
  // Cleared first, so that a reused m does not keep learned priors that this JSON lacks.
  m.optimize_priors = m.optimize_burn_in = 0;
  m.beta_learned.reset();
  // This key announces a group: once it is present, the burn-in and the learned beta are required
  // too.
  if (st.is_ok() && j.contains("optimize_priors")) {
    st = get_int(j, "optimize_priors", 1, INT_MAX, m.optimize_priors, at);
    if (st.is_ok()) st = get_int(j, "optimize_burn_in", 0, INT_MAX, m.optimize_burn_in, at);
    double learned = 0;
    if (st.is_ok()) st = get_positive(j, "beta_learned", learned, at);
    if (st.is_ok()) m.beta_learned = learned;
  }
  m.background_topic.reset();
  if (st.is_ok() && j.contains("background_topic")) {
    int topic = 0;
    // Both bounds are 0, so topic 0 is the only background topic accepted.
    st = get_int(j, "background_topic", 0, 0, topic, at);
    if (st.is_ok()) m.background_topic = topic;
  }
  m.background_share.reset();
  if (st.is_ok() && m.background_topic && j.contains("background_share")) {
    double share = 0;
    st = get_positive(j, "background_share", share, at);
    if (st.is_ok() && !(share < 1))
      st = base::Status::data(at + "the field \"background_share\" must be below 1");
    if (st.is_ok()) m.background_share = share;
  }
  if (st.is_ok()) st = get_text(j, "corpus", m.corpus, at);
  if (st.is_ok() && j.contains("corpus_digest")) {
    st = get_text(j, "corpus_digest", m.corpus_digest, at);
    // Lower case only: a digest with A to F is refused, as is one of 15 or 17 digits.
    if (st.is_ok() && (m.corpus_digest.size() != 16 ||
                       m.corpus_digest.find_first_not_of("0123456789abcdef") != std::string::npos))
      st = base::Status::data(at + "the field \"corpus_digest\" must be 16 hexadecimal digits");
  }
  if (st.is_ok()) st = get_text(j, "vocab", m.vocab, at);
  if (st.is_ok()) st = get_int(j, "documents", 0LL, LLONG_MAX, m.documents, at);
  if (st.is_ok()) st = get_int(j, "tokens", 0LL, LLONG_MAX, m.tokens, at);
  if (st.is_ok()) st = get_int(j, "terms", 0ULL, ULLONG_MAX, m.terms, at);
  if (st.is_ok()) st = get_text(j, "tool_version", m.tool_version, at);
  // The status is tested first because operator[] on a const object needs the key to exist, and
  // only a passed check_format proves that. Version 1 carries no records, so none are looked for.
  m.has_records = st.is_ok() && j["format_version"] != 1;
  m.counts_format = 0;
  if (st.is_ok() && j["format_version"] == kCountsVersion) {
    st = get_int(j, "counts_format_version", 1, 1, m.counts_format, at);
    if (!st.is_ok())
      st = base::Status::data(at +
                              "the field \"counts_format_version\" must be 1 (this tool reads version 1)");
  }
  // counts_format is 1 only after a valid version 3 was read, so this picks the key that to_json
  // writes for that version.
  const char* pw_role = m.counts_format ? "counts" : "pw_z";
  if (m.has_records && st.is_ok()) st = get_record(j, "pz", m.pz_file, at);
  if (m.has_records && st.is_ok()) st = get_record(j, pw_role, m.pw_z_file, at);
  // Each remaining key of "files" becomes an extra file under its own role, whatever the role is
  // called. The get_record calls above have proved by now that "files" is an object.
  if (m.has_records && st.is_ok())
    for (const auto& [role, value] : j["files"].items()) {
      if (role == "pz" || role == pw_role) continue;
      st = get_record(j, role.c_str(), m.extra_files[role], at);
      if (!st.is_ok()) return st;
    }
  // An absent key and null are both accepted and leave m.log_likelihood as it was.
  auto ll = j.find("log_likelihood_per_term");
  if (st.is_ok() && ll != j.end() && !ll->is_null()) {
    if (!ll->is_number() || !std::isfinite(ll->get<double>()))
      return base::Status::data(at + "the field \"log_likelihood_per_term\" must be a number or null");
    m.log_likelihood = ll->get<double>();
  }
  auto tok = j.find("tokenizer");
  if (st.is_ok() && tok != j.end() && !tok->is_null()) {
    if (!tok->is_object())
      return base::Status::data(at + "the field \"tokenizer\" must be an object or null");
    // Kept as JSON text without looking at its fields; to_json parses it back into an object.
    m.tokenizer = tok->dump();
  }
  return st;
}

namespace {

json record_json(const FileRecord& r) {
  // A braced list whose items are all pairs starting with a string becomes a JSON object, not an
  // array.
  return {{"name", r.name}, {"bytes", r.bytes}, {"fnv1a64", r.fnv1a64}};
}

}  // namespace

// m.tokenizer must be empty or valid JSON text, because json::parse throws on anything else. The
// triple_window key is output only: meta_from_json does not read it.
json to_json(const ModelMeta& m) {
  json j = {
      {"format", kFormat},
      {"format_version", m.counts_format ? kCountsVersion : kFormatVersion},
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
      {"log_likelihood_per_term", m.log_likelihood ? json(*m.log_likelihood) : json(nullptr)},
      {"files",
       {{"pz", record_json(m.pz_file)}, {m.counts_format ? "counts" : "pw_z", record_json(m.pw_z_file)}}},
      {"tokenizer", m.tokenizer.empty() ? json(nullptr) : json::parse(m.tokenizer)},
  };
  for (const auto& [role, rec] : m.extra_files) j["files"][role] = record_json(rec);
  // A run of one process records no ranks, as before runs on several existed.
  if (m.ranks > 1) j["ranks"] = m.ranks;
  if (!m.corpus_digest.empty()) j["corpus_digest"] = m.corpus_digest;
  if (m.counts_format) j["counts_format_version"] = m.counts_format;
  j["sampler"] = engine::sampler_name(m.sampler);
  if (m.sampler == engine::Sampler::mh) j["mh_steps"] = m.mh_steps;
  // Runs without a learned beta or a background topic record neither, as
  // before they existed.
  if (m.optimize_priors > 0) {
    j["optimize_priors"] = m.optimize_priors;
    j["optimize_burn_in"] = m.optimize_burn_in;
    j["beta_learned"] = m.model_beta();
  }
  if (m.background_topic) j["background_topic"] = *m.background_topic;
  // Written only beside a background topic, as the reader ignores a share that stands alone.
  if (m.background_topic && m.background_share) j["background_share"] = *m.background_share;
  return j;
}

std::string meta_text(const ModelMeta& m) { return json_text(to_json(m)) + "\n"; }

}  // namespace store
