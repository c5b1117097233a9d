#include "store/model_dir.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "store/atomic_file.h"
#include "store/dir_commit.h"
#include "store/input_file.h"
#include "store/json_text.h"

namespace store {

using nlohmann::json;

namespace {

const char kFormat[] = "btm-cli model";
// Version 2 records each model file's length and checksum; version 1
// (written before) is still read.
const int kFormatVersion = 2;

// Reads the integer json[key] into `value` when it lies in [lo, hi].
template <class T>
base::Status get_int(const json& j, const char* key, T lo, T hi, T& value, const std::string& at) {
  auto it = j.find(key);
  if (it == j.end()) return base::Status::data(at + "the field \"" + key + "\" is missing");
  bool ok = it->is_number_integer();
  if (ok && it->is_number_unsigned()) ok = it->get<uint64_t>() <= static_cast<uint64_t>(hi);
  if (ok && !it->is_number_unsigned()) ok = it->get<int64_t>() >= static_cast<int64_t>(lo);
  if (ok) value = it->get<T>();
  if (ok && value >= lo && value <= hi) return base::Status::ok();
  return base::Status::data(at + "the field \"" + key + "\" must be an integer from " +
                      std::to_string(lo) + " to " + std::to_string(hi));
}

// Reads the finite positive number json[key] into `value`.
base::Status get_positive(const json& j, const char* key, double& value, const std::string& at) {
  auto it = j.find(key);
  if (it == j.end()) return base::Status::data(at + "the field \"" + key + "\" is missing");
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
  if (v == j.end() || !(*v == 1 || *v == kFormatVersion))
    return base::Status::data(at + "unsupported \"format_version\" (this tool reads version " +
                        std::to_string(kFormatVersion) + ")");
  return base::Status::ok();
}

base::Status from_json(const json& j, ModelMeta& m, const std::string& at) {
  base::Status st = check_format(j, at);
  if (st.is_ok()) st = get_int(j, "topics", 1, INT_MAX, m.topics, at);
  if (st.is_ok()) st = get_int(j, "vocab_size", 1, INT_MAX, m.vocab_size, at);
  if (st.is_ok()) st = get_positive(j, "alpha", m.alpha, at);
  if (st.is_ok()) st = get_positive(j, "beta", m.beta, at);
  if (st.is_ok()) st = get_int(j, "iterations", 0, INT_MAX, m.iterations, at);
  if (st.is_ok()) st = get_int(j, "iterations_done", 0, INT_MAX, m.iterations_done, at);
  if (st.is_ok()) st = get_int(j, "save_every", 1, INT_MAX, m.save_every, at);
  if (st.is_ok()) st = get_int(j, "window", 2, INT_MAX, m.window, at);
  if (st.is_ok()) st = get_int(j, "seed", 0u, UINT32_MAX, m.seed, at);
  if (st.is_ok()) st = get_int(j, "threads", 1, INT_MAX, m.threads, at);
  if (st.is_ok() && j.contains("ranks")) st = get_int(j, "ranks", 1, INT_MAX, m.ranks, at);
  if (st.is_ok() && j.find("sampler") != j.end()) st = get_text(j, "sampler", m.sampler, at);
  if (st.is_ok() && m.sampler != "exact" && m.sampler != "mh")
    st = base::Status::data(at + "the field \"sampler\" must be \"exact\" or \"mh\"");
  if (st.is_ok() && m.sampler == "mh") st = get_int(j, "mh_steps", 1, INT_MAX, m.mh_steps, at);
  if (st.is_ok()) st = get_text(j, "corpus", m.corpus, at);
  if (st.is_ok()) st = get_text(j, "vocab", m.vocab, at);
  if (st.is_ok()) st = get_int(j, "documents", 0LL, LLONG_MAX, m.documents, at);
  if (st.is_ok()) st = get_int(j, "tokens", 0LL, LLONG_MAX, m.tokens, at);
  if (st.is_ok()) st = get_int(j, "terms", 0ULL, ULLONG_MAX, m.terms, at);
  if (st.is_ok()) st = get_text(j, "tool_version", m.tool_version, at);
  m.has_records = st.is_ok() && j["format_version"] == kFormatVersion;
  if (m.has_records) st = get_record(j, "pz", m.pz_file, at);
  if (m.has_records && st.is_ok()) st = get_record(j, "pw_z", m.pw_z_file, at);
  if (m.has_records && st.is_ok())
    for (const auto& [role, value] : j["files"].items()) {
      if (role == "pz" || role == "pw_z") continue;
      st = get_record(j, role.c_str(), m.extra_files[role], at);
      if (!st.is_ok()) return st;
    }
  auto ll = j.find("log_likelihood_per_term");
  if (st.is_ok() && ll != j.end() && !ll->is_null()) {
    if (!ll->is_number() || !std::isfinite(ll->get<double>()))
      return base::Status::data(at + "the field \"log_likelihood_per_term\" must be a number or null");
    m.log_likelihood = ll->get<double>();
  }
  auto tok = j.find("tokenizer");
  if (st.is_ok() && tok != j.end() && !tok->is_null()) {
    if (!tok->is_object()) return base::Status::data(at + "the field \"tokenizer\" must be an object or null");
    m.tokenizer = tok->dump();
  }
  return st;
}

}  // namespace

std::string meta_path(const std::string& dir) { return model_file_path(dir, ModelFile::meta, 0); }

namespace {

json record_json(const FileRecord& r) {
  return {{"name", r.name}, {"bytes", r.bytes}, {"fnv1a64", r.fnv1a64}};
}

}  // namespace

std::string meta_text(const ModelMeta& m) {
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
      {"log_likelihood_per_term", m.log_likelihood ? json(*m.log_likelihood) : json(nullptr)},
      {"files", {{"pz", record_json(m.pz_file)}, {"pw_z", record_json(m.pw_z_file)}}},
      {"tokenizer", m.tokenizer.empty() ? json(nullptr) : json::parse(m.tokenizer)},
  };
  for (const auto& [role, rec] : m.extra_files) j["files"][role] = record_json(rec);
  // A run of one process records no ranks, as before runs on several existed.
  if (m.ranks > 1) j["ranks"] = m.ranks;
  j["sampler"] = m.sampler;
  if (m.sampler == "mh") j["mh_steps"] = m.mh_steps;
  return json_text(j) + "\n";
}

namespace {

// Takes the save lock shared, first finishing a save that a killed run
// left half done.
base::Status lock_for_reading(const std::string& dir, DirLock& lock) {
  if (commit_pending(dir)) {
    base::Status st = finish_interrupted_save(dir);
    if (!st.is_ok()) return st;
  }
  return lock.lock(dir, kSaveLock, DirLock::Mode::shared, true);
}

base::Status read_meta_locked(const std::string& dir, ModelMeta& out) {
  std::string path = meta_path(dir);
  InputFile in;
  base::Status st = in.open(path);
  if (!st.is_ok()) return base::Status::data(st.message() + " (is " + dir +
                                       " a model directory written by btm-cli train?)");
  std::string text, line;
  while (in.next_line(line)) text += line + "\n";
  if (in.failed()) return in.read_status();
  json j;
  try {
    j = json::parse(text);
  } catch (const json::parse_error& e) {
    return base::Status::data(path + ": not valid JSON (at byte " + std::to_string(e.byte) + ")");
  } catch (const json::out_of_range&) {
    return base::Status::data(path + ": not valid JSON (a number is out of range)");
  } catch (const json::exception&) {
    return base::Status::data(path + ": not valid JSON");
  }
  return from_json(j, out, path + ": ");
}

}  // namespace

base::Status read_meta(const std::string& dir, ModelMeta& out) {
  DirLock lock;
  base::Status st = lock_for_reading(dir, lock);
  if (!st.is_ok()) return st;
  return read_meta_locked(dir, out);
}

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
base::Status scan_values(const InputFile& in, const std::string& line, std::vector<double>& out) {
  size_t i = 0;
  while (i < line.size()) {
    if (is_blank(line[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    std::string at = where(in.name(), in.line_number(), start + 1);
    double v = 0;
    auto res = std::from_chars(line.data() + start, line.data() + i, v);
    if (res.ec == std::errc::result_out_of_range && res.ptr == line.data() + i)
      return base::Status::data(at + "the value " + shown(line.substr(start, i - start)) + " is out of range");
    if (res.ec != std::errc() || res.ptr != line.data() + i)
      return base::Status::data(at + "\"" + shown(line.substr(start, i - start)) +
                          "\" is not a number");
    if (!std::isfinite(v) || v <= 0)
      return base::Status::data(at + "the value " + shown(line.substr(start, i - start)) +
                          " is not finite and positive");
    out.push_back(v);
  }
  return base::Status::ok();
}

base::Status check_sum(const double* v, size_t n, const std::string& at, const std::string& what) {
  double s = 0;
  for (size_t i = 0; i < n; ++i) s += v[i];
  if (std::fabs(s - 1) < kSumTolerance) return base::Status::ok();
  return base::Status::data(at + what + " sums to " + number_text(s) + ", expected 1 (within " +
                      number_text(kSumTolerance) + ")");
}

// Ok when the file that `in` has read (to its end here) is the one `rec`
// records; no record: nothing to check.
base::Status check_record(InputFile& in, const std::string& path, const FileRecord* rec) {
  if (!rec) return base::Status::ok();
  std::string line;
  while (in.next_line(line)) {
  }
  if (in.failed()) return in.read_status();
  const Checksum& sum = in.checksum();
  if (sum.bytes() == rec->bytes && sum.hex() == rec->fnv1a64) return base::Status::ok();
  return base::Status::data(path + " does not belong to the model.json beside it: it holds " +
                      std::to_string(sum.bytes()) + " bytes (checksum " + sum.hex() +
                      "), model.json records " + std::to_string(rec->bytes) + " bytes (checksum " +
                      rec->fnv1a64 + "); the directory holds parts of two models");
}

base::Status parse_pz(InputFile& in, const std::string& path, const ModelMeta& meta, kernel::TopicModel& out) {
  std::string line;
  while (in.next_line(line)) {
    base::Status st = scan_values(in, line, out.pz);
    if (!st.is_ok()) return st;
  }
  if (in.failed()) return in.read_status();
  if (out.pz.size() != static_cast<size_t>(meta.topics))
    return base::Status::data(path + ": holds " + std::to_string(out.pz.size()) + " values, expected " +
                        std::to_string(meta.topics) + " (\"topics\" in model.json)");
  return check_sum(out.pz.data(), out.pz.size(), path + ": ", "p(z)");
}

base::Status parse_pw_z(InputFile& in, const std::string& path, const ModelMeta& meta,
                  kernel::TopicModel& out) {
  base::Status st = base::Status::ok();
  const size_t W = meta.vocab_size;
  std::string line;
  size_t rows = 0;
  while (in.next_line(line)) {
    std::string at = where(in.name(), in.line_number());
    if (rows == static_cast<size_t>(meta.topics))
      return base::Status::data(at + "more than " + std::to_string(meta.topics) +
                          " rows, one per topic (\"topics\" in model.json)");
    size_t before = out.pw_z.size();
    st = scan_values(in, line, out.pw_z);
    if (!st.is_ok()) return st;
    size_t n = out.pw_z.size() - before;
    if (n != W)
      return base::Status::data(at + "row " + std::to_string(rows) + " holds " + std::to_string(n) +
                          " values, expected " + std::to_string(W) +
                          " (\"vocab_size\" in model.json)");
    st = check_sum(out.pw_z.data() + before, W, at, "row " + std::to_string(rows));
    if (!st.is_ok()) return st;
    ++rows;
  }
  if (in.failed()) return in.read_status();
  if (rows != static_cast<size_t>(meta.topics))
    return base::Status::data(path + ": holds " + std::to_string(rows) + " rows, expected " +
                        std::to_string(meta.topics) + ", one per topic (\"topics\" in model.json)");
  return base::Status::ok();
}

// Parses one model file; a file that is not the one model.json records is
// reported as such, before whatever its content has wrong.
template <class Parse>
base::Status load_file(const std::string& path, const FileRecord* rec, Parse parse) {
  InputFile in;
  base::Status st = in.open(path);
  if (!st.is_ok()) return st;
  if (rec) in.keep_checksum();
  st = parse(in);
  base::Status belongs = check_record(in, path, rec);
  return belongs.is_ok() ? st : belongs;
}

}  // namespace

base::Status load_model(const std::string& dir, const ModelMeta& meta, kernel::TopicModel& out) {
  out = kernel::TopicModel();
  out.K = meta.topics;
  out.W = meta.vocab_size;
  DirLock lock;
  base::Status st = lock_for_reading(dir, lock);
  // Under the lock the files are those of the model.json there now; when
  // that is not the one `meta` came from, a save came in between.
  ModelMeta now;
  if (st.is_ok()) st = read_meta_locked(dir, now);
  if (st.is_ok() && (now.has_records != meta.has_records || now.pz_file.fnv1a64 != meta.pz_file.fnv1a64 ||
                     now.pw_z_file.fnv1a64 != meta.pw_z_file.fnv1a64))
    st = base::Status::data("the model in " + dir + " was replaced while it was read; run again");
  const std::string pz = model_file_path(dir, ModelFile::pz, meta.topics),
                    pw_z = model_file_path(dir, ModelFile::pw_z, meta.topics);
  if (st.is_ok() && meta.has_records &&
      (meta.pz_file.name != model_file_name(ModelFile::pz, meta.topics) ||
       meta.pw_z_file.name != model_file_name(ModelFile::pw_z, meta.topics)))
    st = base::Status::data(meta_path(dir) + ": the files it records are not k" + std::to_string(meta.topics) +
                      ".pz and k" + std::to_string(meta.topics) + ".pw_z");
  if (st.is_ok())
    st = load_file(pz, meta.has_records ? &meta.pz_file : nullptr,
                   [&](InputFile& in) { return parse_pz(in, pz, meta, out); });
  if (st.is_ok())
    st = load_file(pw_z, meta.has_records ? &meta.pw_z_file : nullptr,
                   [&](InputFile& in) { return parse_pw_z(in, pw_z, meta, out); });
  return st;
}

base::Status save_model(const std::string& dir, const kernel::TopicModel& model, const ModelMeta& meta,
                  const std::vector<ExtraFile>& extras) {
  // The model files and the extras first, model.json (which records them all) last.
  const size_t n = extras.size() + 3;
  std::vector<AtomicFile> files(n);
  std::vector<std::string> paths;
  ModelMeta recorded = meta;
  recorded.has_records = true;
  recorded.extra_files.clear();
  for (size_t i = 0; i < n; ++i) {
    const std::string name = i == 0 ? model_file_name(ModelFile::pz, meta.topics)
                             : i == 1 ? model_file_name(ModelFile::pw_z, meta.topics)
                             : i < n - 1 ? model_file_name(extras[i - 2].file, meta.topics)
                                         : model_file_name(ModelFile::meta, meta.topics);
    paths.push_back(in_dir(dir, name));
    base::Status st = files[i].open(paths[i]);
    if (!st.is_ok()) return st;
    if (i == 0) files[i].stream() << kernel::pz_text(model);
    else if (i == 1) kernel::write_pw_z(model, files[i].stream());  // line by line: no copy in memory
    else if (i < n - 1) extras[i - 2].write(files[i].stream());
    else files[i].stream() << meta_text(recorded);
    st = files[i].finish();
    if (!st.is_ok()) return st;
    const FileRecord rec{name, files[i].checksum().bytes(), files[i].checksum().hex()};
    if (i == 0) recorded.pz_file = rec;
    else if (i == 1) recorded.pw_z_file = rec;
    else if (i < n - 1) recorded.extra_files[model_file_info(extras[i - 2].file).role] = rec;
  }
  DirLock lock;
  base::Status st = lock.lock(dir, kSaveLock, DirLock::Mode::exclusive, true);
  if (!st.is_ok()) return st;
  // From here the journal owns the temporaries: a failed commit leaves them
  // for the next run to finish, unless the journal itself was never written.
  std::vector<std::pair<std::string, std::string>> renames;
  for (size_t i = 0; i < n; ++i) renames.emplace_back(files[i].detach(), paths[i]);
  st = commit_group(dir, renames);
  if (!st.is_ok() && !commit_pending(dir))
    for (const auto& r : renames) ::unlink(r.first.c_str());
  return st;
}

void remove_stale_temporaries(const std::string& dir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
    const std::string target = AtomicFile::target_of_temporary(e.path().filename().string());
    if (target == kJournal || is_model_file_name(target)) std::filesystem::remove(e.path(), ec);
  }
}

base::Status read_extra(const std::string& dir, const ModelMeta& meta, const std::string& role,
                  const std::function<base::Status(InputFile&)>& parse) {
  const FileRecord* rec = meta.extra(role);
  if (!rec) return base::Status::data(meta_path(dir) + " records no " + role + " file");
  DirLock lock;
  base::Status st = lock_for_reading(dir, lock);
  ModelMeta now;
  if (st.is_ok()) st = read_meta_locked(dir, now);
  const FileRecord* now_rec = now.extra(role);
  if (st.is_ok() && (!now_rec || now_rec->fnv1a64 != rec->fnv1a64))
    st = base::Status::data("the model in " + dir + " was replaced while it was read; run again");
  if (!st.is_ok()) return st;
  const std::string path = in_dir(dir, rec->name);
  return load_file(path, rec, parse);
}

}  // namespace store
