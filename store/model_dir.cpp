/*
 * Loads and saves the files of a model directory so that p(z), p(w|z) and model.json come from one
 * save. A load takes the save lock shared, reads model.json again to see that the caller's copy
 * still holds, and checks each recorded file against its length and checksum. A save writes
 * temporaries first, without the lock, and takes it exclusively only for the renames. p(w|z)
 * exists in two forms, text rows or binary counts, and counts_format in the metadata decides which
 * one is read or written. prepare_model_dir comes before a training run writes here.
 */
#include "store/model_dir.h"

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "eval/top_words.h"
#include "store/atomic_file.h"
#include "store/counts_file.h"
#include "store/dir_commit.h"
#include "store/input_file.h"
#include "store/json_text.h"
#include "store/mapped_file.h"

namespace store {

using nlohmann::json;

std::string meta_path(const std::string& dir) { return model_file_path(dir, ModelFile::meta, 0); }

namespace {

// Takes the save lock shared, first finishing a save that a killed run
// left half done.
base::Status lock_for_reading(const std::string& dir, DirLock& lock) {
  // Has to come before the shared lock: finishing a save takes the same lock exclusively and would
  // wait for the one held here.
  if (commit_pending(dir)) {
    base::Status st = finish_interrupted_save(dir);
    if (!st.is_ok()) return st;
  }
  return lock.lock(dir, kSaveLock, DirLock::Mode::shared, true);
}

// The caller holds the save lock. Loads that already have it call this rather than read_meta,
// which would take it a second time.
base::Status read_meta_locked(const std::string& dir, ModelMeta& out) {
  std::string path = meta_path(dir);
  InputFile in;
  base::Status st = in.open_model_file(path);
  if (!st.is_ok())
    return base::Status::data(st.message() + " (is " + dir +
                              " a model directory written by btm-cli train?)");
  // The lines are joined again with plain line feeds, so a byte position in a parse error counts
  // in this text, without carriage returns or a byte-order mark.
  std::string text, line;
  while (in.next_line(line)) text += line + "\n";
  if (in.failed()) return in.read_status();
  json j;
  std::string why;
  if (!parse_json(text, j, why)) return base::Status::data(path + ": " + why);
  return meta_from_json(j, out, path + ": ");
}

}  // namespace

// The lock ends with this call, so a save may replace the model before the caller loads it.
// load_pz and read_extra therefore compare the metadata again under their own lock.
base::Status read_meta(const std::string& dir, ModelMeta& out) {
  DirLock lock;
  base::Status st = lock_for_reading(dir, lock);
  if (!st.is_ok()) return st;
  return read_meta_locked(dir, out);
}

namespace {

const double kSumTolerance = 1e-4;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Default stream formatting, six significant digits: 1.00023456 is shown as 1.00023.
std::string number_text(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Appends the values of one line to `out`; each must be a finite positive
// number.
base::Status scan_values(const InputFile& in, const std::string& line, std::vector<double>& out) {
  // For "0.5 x" the first value is stored, then the second token starts at index 4 and is reported
  // at column 5. Columns count bytes, and the line number is that of the line last read from `in`,
  // so the scan must follow its next_line directly.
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
    // from_chars ignores the locale and may stop early, so the end pointer is compared with the
    // end of the token: "0.5x" is not taken as 0.5.
    auto res = std::from_chars(line.data() + start, line.data() + i, v);
    // The range error is given only when the whole token is a number: "1e999" is out of range,
    // while "1e999x" falls through to the next test.
    if (res.ec == std::errc::result_out_of_range && res.ptr == line.data() + i)
      return base::Status::data(at + "the value " + shown(line.substr(start, i - start)) +
                                " is out of range");
    if (res.ec != std::errc() || res.ptr != line.data() + i)
      return base::Status::data(at + "\"" + shown(line.substr(start, i - start)) + "\" is not a number");
    // from_chars also accepts "inf" and "nan", so these have to be turned away here, together with
    // zero and negative values.
    if (!std::isfinite(v) || v <= 0)
      return base::Status::data(at + "the value " + shown(line.substr(start, i - start)) +
                                " is not finite and positive");
    out.push_back(v);
  }
  return base::Status::ok();
}

// The bound is strict and absolute: a sum of 0.99995 passes and 1.0002 fails. No values at all sum
// to 0 and fail too.
base::Status check_sum(const double* v, size_t n, const std::string& at, const std::string& what) {
  double s = 0;
  for (size_t i = 0; i < n; ++i) s += v[i];
  if (std::fabs(s - 1) < kSumTolerance) return base::Status::ok();
  return base::Status::data(at + what + " sums to " + number_text(s) + ", expected 1 (within " +
                            number_text(kSumTolerance) + ")");
}

// Ok when `sum` is of the file that `rec` records.
base::Status check_sum_record(const Checksum& sum, const std::string& path, const FileRecord& rec) {
  if (sum.bytes() == rec.bytes && sum.hex() == rec.fnv1a64) return base::Status::ok();
  return base::Status::data(path + " does not belong to the model.json beside it: it holds " +
                            std::to_string(sum.bytes()) + " bytes (checksum " + sum.hex() +
                            "), model.json records " + std::to_string(rec.bytes) + " bytes (checksum " +
                            rec.fnv1a64 + "); the directory holds parts of two models");
}

// Ok when the file that `in` has read (to its end here) is the one `rec`
// records; no record: nothing to check.
base::Status check_record(InputFile& in, const std::string& path, const FileRecord* rec) {
  if (!rec) return base::Status::ok();
  std::string line;
  // A parser that gave up early leaves bytes unread. Reading on to the end makes the checksum
  // cover the whole file, which is what the record describes.
  while (in.next_line(line)) {
  }
  if (in.failed()) return in.read_status();
  return check_sum_record(in.checksum(), path, *rec);
}

// Values may be spread over several lines, and blank lines add nothing; only the total count and
// the sum matter. They are appended, so out.pz must be empty on entry, as load_pz leaves it.
base::Status parse_pz(InputFile& in, const std::string& path, const ModelMeta& meta,
                      kernel::TopicModel& out) {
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

// Here each line is a row, so a blank line counts as a row of 0 values and is an error, even at
// the end. Rows are stored one after another, and row k starts at index k * W.
base::Status parse_pw_z(InputFile& in, const std::string& path, const ModelMeta& meta,
                        kernel::TopicModel& out) {
  base::Status st = base::Status::ok();
  const size_t W = meta.vocab_size;
  std::string line;
  size_t rows = 0;
  while (in.next_line(line)) {
    std::string at = where(in.name(), in.line_number());
    // Tested before the scan, so surplus rows are never stored: with 2 topics, the third line is
    // refused as soon as it is read.
    if (rows == static_cast<size_t>(meta.topics))
      return base::Status::data(at + "more than " + std::to_string(meta.topics) +
                                " rows, one per topic (\"topics\" in model.json)");
    // Marks where this row starts. With W = 3 the second row has `before` = 3 and ends at size 6,
    // which gives n = 3.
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
  base::Status st = in.open_model_file(path);
  if (!st.is_ok()) return st;
  // Must come before the first read, or the first block would be missing from the checksum.
  if (rec) in.keep_checksum();
  // A parse error is held back until the record is checked, as a file from another model often
  // fails to parse for that very reason. Without a record the parse result stands.
  st = parse(in);
  base::Status belongs = check_record(in, path, rec);
  return belongs.is_ok() ? st : belongs;
}

}  // namespace

namespace {

// The start of every load: under the directory's read lock (held by
// `lock` until the caller has read the rest), checks that `meta` is the
// model there now and names the files it records, then loads p(z) into
// `out` (K and W set). `pw_path` is the file of p(w|z) of either form.
base::Status load_pz(const std::string& dir, const ModelMeta& meta, DirLock& lock, kernel::TopicModel& out,
                     std::string& pw_path) {
  // The parsers append, so whatever the caller's model held has to go first.
  out = kernel::TopicModel();
  out.K = meta.topics;
  out.W = meta.vocab_size;
  // The lock goes to the caller's object and stays held after the return, so the p(w|z) file read
  // next belongs to the same save as p(z).
  base::Status st = lock_for_reading(dir, lock);
  // Under the lock the files are those of the model.json there now; when
  // that is not the one `meta` came from, a save came in between.
  ModelMeta now;
  if (st.is_ok()) st = read_meta_locked(dir, now);
  // Checksums identify the save: equal values mean the same bytes, even if the directory was saved
  // again in between.
  if (st.is_ok() &&
      (now.has_records != meta.has_records || now.counts_format != meta.counts_format ||
       now.pz_file.fnv1a64 != meta.pz_file.fnv1a64 || now.pw_z_file.fnv1a64 != meta.pw_z_file.fnv1a64))
    st = base::Status::data("the model in " + dir + " was replaced while it was read; run again");
  const ModelFile pw_file = meta.counts_format ? ModelFile::counts : ModelFile::pw_z;
  const std::string pz = model_file_path(dir, ModelFile::pz, meta.topics);
  pw_path = model_file_path(dir, pw_file, meta.topics);
  // The paths are built from the topic count, not from the recorded names, so the two must agree.
  // Metadata with 10 topics that records a counts file for 20 would otherwise have its checksum
  // compared with the wrong file.
  if (st.is_ok() && meta.has_records &&
      (meta.pz_file.name != model_file_name(ModelFile::pz, meta.topics) ||
       meta.pw_z_file.name != model_file_name(pw_file, meta.topics)))
    st = base::Status::data(meta_path(dir) + ": the files it records are not " +
                            model_file_name(ModelFile::pz, meta.topics) + " and " +
                            model_file_name(pw_file, meta.topics));
  if (st.is_ok())
    st = load_file(pz, meta.has_records ? &meta.pz_file : nullptr,
                   [&](InputFile& in) { return parse_pz(in, pz, meta, out); });
  return st;
}

// Maps the counts file that `meta` records and checks it against its
// record before its content is decoded.
base::Status map_counts(const std::string& path, const ModelMeta& meta, MappedFile& file) {
  // For the counts form only; unlike load_file it checks the record unconditionally. The mapping
  // belongs to the caller's `file`, which must outlive any decoding from it.
  base::Status st = file.open(path);
  if (!st.is_ok()) return st;
  Checksum sum;
  sum.add(reinterpret_cast<const char*>(file.data()), file.size());
  return check_sum_record(sum, path, meta.pw_z_file);
}

}  // namespace

base::Status load_model(const std::string& dir, const ModelMeta& meta, kernel::TopicModel& out,
                        std::shared_ptr<engine::TopicCounts>* counts) {
  // Cleared first, so the caller finds null after a failure and also after loading a text model,
  // which has no counts to give.
  if (counts) counts->reset();
  DirLock lock;
  std::string pw_z;
  base::Status st = load_pz(dir, meta, lock, out, pw_z);
  if (st.is_ok() && meta.counts_format) {
    MappedFile file;
    st = map_counts(pw_z, meta, file);
    std::shared_ptr<engine::TopicCounts> table;
    // The table is built only on request and handed over only once decoding has succeeded, so a
    // half-filled one is never seen.
    if (st.is_ok() && counts) table = std::make_shared<engine::TopicCounts>(meta.topics, meta.vocab_size);
    // A copy, because decode_counts takes p(z) as input and `out` as its output; a reference to
    // out.pz would tie the two together.
    const std::vector<double> pz = out.pz;
    if (st.is_ok()) st = decode_counts(pw_z, file.data(), file.size(), meta, pz, out, table.get());
    if (st.is_ok() && counts) *counts = std::move(table);
    return st;
  }
  if (st.is_ok())
    st = load_file(pw_z, meta.has_records ? &meta.pw_z_file : nullptr,
                   [&](InputFile& in) { return parse_pw_z(in, pw_z, meta, out); });
  return st;
}

base::Status load_word_rows(const std::string& dir, const ModelMeta& meta, kernel::WordRows& out) {
  // The text form has no direct path to word rows, so the full matrix is loaded and converted.
  // load_model takes its own lock, which is why none is held yet.
  if (!meta.counts_format) {
    kernel::TopicModel model;
    base::Status st = load_model(dir, meta, model);
    if (st.is_ok()) out = kernel::WordRows::of(model);
    return st;
  }
  DirLock lock;
  std::string path;
  kernel::TopicModel pz;
  base::Status st = load_pz(dir, meta, lock, pz, path);
  MappedFile file;
  if (st.is_ok()) st = map_counts(path, meta, file);
  // Decodes straight into rows, without building the full p(w|z) matrix first; only pz.pz is used
  // from the model loaded above.
  if (st.is_ok()) st = decode_counts_rows(path, file.data(), file.size(), meta, pz.pz, out);
  return st;
}

base::Status load_top_words(const std::string& dir, const ModelMeta& meta, int top, std::vector<double>& pz,
                            TopWordLists& out) {
  // Stays false for the text form, and for counts when decode_counts_top cannot vouch for its
  // lists; both cases go on to the full load below.
  bool exact = false;
  if (meta.counts_format) {
    // This block ends before load_model runs, so the lock and the mapping are released by then. A
    // save that slips in between is caught when load_model compares the metadata again.
    DirLock lock;
    std::string path;
    kernel::TopicModel p;
    base::Status st = load_pz(dir, meta, lock, p, path);
    MappedFile file;
    if (st.is_ok()) st = map_counts(path, meta, file);
    if (st.is_ok()) st = decode_counts_top(path, file.data(), file.size(), meta, p.pz, top, out, exact);
    if (!st.is_ok()) return st;
    pz = p.pz;
  }
  if (exact) return base::Status::ok();
  kernel::TopicModel model;
  base::Status st = load_model(dir, meta, model);
  if (!st.is_ok()) return st;
  pz = model.pz;
  // Drops any lists that the inexact decoding left, as the loop appends.
  out = TopWordLists();
  // Both lists run in parallel: probs[k][i] is the probability of word ids[k][i] in topic k.
  for (int k = 0; k < model.K; ++k) {
    out.ids.push_back(eval::top_words(model, k, top));
    out.probs.emplace_back();
    for (int w : out.ids.back()) out.probs.back().push_back(model.pw(k, w));
  }
  return base::Status::ok();
}

namespace {

// p(w|z) as text from the counts, a block of rows at a time: the rows of
// one block are at most kTextBlockValues doubles.
const size_t kTextBlockValues = size_t{1} << 23;

void write_pw_z_text(const engine::CountModel& model, std::ostream& out) {
  const size_t W = static_cast<size_t>(model.W());
  // With W = 100,000 the quotient is 8,388,608 / 100,000 = 83 rows, or kBlockTopics when that is
  // smaller. A vocabulary above 8,388,608 words gives 0, raised to 1 so that the loop moves on. W
  // must not be zero.
  const int block = static_cast<int>(std::max<size_t>(1, std::min<size_t>(engine::CountModel::kBlockTopics,
                                                                          kTextBlockValues / W)));
  std::vector<double> rows(static_cast<size_t>(block) * W);
  std::string line;
  // The stream is tested before each block and each row, so a failed write ends the work early
  // instead of computing the remaining rows.
  for (int k0 = 0; k0 < model.K() && out; k0 += block) {
    // The last block may be short: 200 topics in blocks of 83 give 0-83, 83-166 and 166-200.
    const int k1 = std::min(model.K(), k0 + block);
    model.rows(k0, k1, rows.data());
    for (int k = k0; k < k1 && out; ++k) {
      line.clear();
      kernel::append_pw_z_row(rows.data() + static_cast<size_t>(k - k0) * W, model.W(), line);
      out << line;
    }
  }
}

// The save of save_model's two forms: `write_pz` and `write_pw` write p(z)
// and p(w|z), the latter into k<K>.counts when `meta` says so (its
// counts_format), else into k<K>.pw_z.
base::Status save_files(const std::string& dir, const ModelMeta& meta,
                        const std::function<void(std::ostream&)>& write_pz,
                        const std::function<void(std::ostream&)>& write_pw,
                        const std::vector<ExtraFile>& extras) {
  // The model files and the extras first, model.json (which records them all) last.
  const size_t n = extras.size() + 3;
  std::vector<AtomicFile> files(n);
  std::vector<std::string> paths;
  // This copy collects the record of each file as it is finished; the caller's metadata stays
  // unchanged.
  ModelMeta recorded = meta;
  recorded.has_records = true;
  // Records of extras from an earlier save would name files that this one does not write.
  recorded.extra_files.clear();
  const ModelFile pw_file = meta.counts_format ? ModelFile::counts : ModelFile::pw_z;
  // With two extras n is 5: 0 is p(z), 1 is p(w|z), 2 and 3 are the extras and 4 is model.json.
  // The order matters, since the text of model.json is made from the records that the earlier
  // rounds filled in.
  for (size_t i = 0; i < n; ++i) {
    const std::string name = i == 0      ? model_file_name(ModelFile::pz, meta.topics)
                             : i == 1    ? model_file_name(pw_file, meta.topics)
                             : i < n - 1 ? model_file_name(extras[i - 2].file, meta.topics)
                                         : model_file_name(ModelFile::meta, meta.topics);
    paths.push_back(in_dir(dir, name));
    base::Status st = check_own_file(paths[i]);
    if (st.is_ok()) st = files[i].open(paths[i]);
    if (!st.is_ok()) return st;
    if (i == 0) write_pz(files[i].stream());
    else if (i == 1) write_pw(files[i].stream());
    else if (i < n - 1) extras[i - 2].write(files[i].stream());
    else files[i].stream() << meta_text(recorded);
    // The record is taken only after finish() has succeeded, so it describes a completely written
    // file.
    st = files[i].finish();
    if (!st.is_ok()) return st;
    const FileRecord rec{name, files[i].checksum().bytes(), files[i].checksum().hex()};
    if (i == 0) recorded.pz_file = rec;
    else if (i == 1) recorded.pw_z_file = rec;
    else if (i < n - 1) recorded.extra_files[model_file_info(extras[i - 2].file).role] = rec;
  }
  DirLock lock;
  // Taken only now, so readers can go on using the earlier model during the long writing and wait
  // just for the renames.
  base::Status st = lock.lock(dir, kSaveLock, DirLock::Mode::exclusive, true);
  if (!st.is_ok()) return st;
  // From here the journal owns the temporaries: a failed commit leaves them
  // for the next run to finish, unless the journal itself was never written.
  std::vector<std::pair<std::string, std::string>> renames;
  for (size_t i = 0; i < n; ++i) renames.emplace_back(files[i].detach(), paths[i]);
  st = commit_group(dir, renames);
  // Once the journal exists its temporaries must stay, because complete_commit still has to rename
  // them. Without one nothing refers to them any more.
  if (!st.is_ok() && !commit_pending(dir))
    for (const auto& r : renames) ::unlink(r.first.c_str());
  return st;
}

}  // namespace

base::Status save_model(const std::string& dir, const kernel::TopicModel& model, const ModelMeta& meta,
                        const std::vector<ExtraFile>& extras) {
  ModelMeta text_meta = meta;
  // Whatever form the metadata came from, the rows are written as text, and a later load picks the
  // file by this field.
  text_meta.counts_format = 0;
  return save_files(
      dir, text_meta, [&](std::ostream& out) { out << kernel::pz_text(model); },
      [&](std::ostream& out) { kernel::write_pw_z(model, out); },  // line by line: no copy in memory
      extras);
}

base::Status save_model(const std::string& dir, const engine::CountModel& model, bool binary,
                        const ModelMeta& meta, const std::vector<ExtraFile>& extras) {
  // A background topic's p(w|z) does not follow from its counts.
  if (binary && model.background())
    return base::Status::usage("a model with a background topic is saved as text, not as counts");
  ModelMeta m = meta;
  m.counts_format = binary ? kCountsFormatVersion : 0;
  return save_files(
      dir, m, [&](std::ostream& out) { out << kernel::pz_text(model.pz()); },
      [&](std::ostream& out) {
        if (binary) write_counts(model, out);
        else write_pw_z_text(model, out);
      },
      extras);
}

// The order is essential. The train lock comes first, so that no other run's live temporaries are
// touched; then a pending save is finished, since its journal needs temporaries that the cleanup
// would delete. The lock stays with the caller for the whole run.
base::Status prepare_model_dir(const std::string& dir, DirLock& train_lock) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return base::Status::data("cannot create the model directory " + dir + ": " + ec.message());
  if (!fs::is_directory(dir)) return base::Status::data(dir + " is not a directory");
  bool busy = false;
  base::Status st = train_lock.lock(dir, kTrainLock, DirLock::Mode::exclusive, false, &busy);
  if (!st.is_ok()) return st;
  // A held lock is not a failed status, so it needs its own test.
  if (busy) return base::Status::data("another btm-cli train is writing the model directory " + dir);
  st = finish_interrupted_save(dir);
  if (!st.is_ok()) return st;
  remove_stale_temporaries(dir);
  // Shows early, before any training, whether a file can be created here. The probe is never
  // finished or renamed, so an existing model.json keeps its content.
  AtomicFile probe;
  st = probe.open(meta_path(dir));
  if (!st.is_ok())
    return base::Status::data("cannot write in the model directory " + dir + ": " + st.message());
  return base::Status::ok();
}

// Call it only with the train lock held and no journal pending, as after the steps of
// prepare_model_dir.
void remove_stale_temporaries(const std::string& dir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
    // The name is traced back to the file it was meant for, so temporaries of unrelated files in
    // the directory are left alone.
    const std::string target = AtomicFile::target_of_temporary(e.path().filename().string());
    if (target == kJournal || is_model_file_name(target)) std::filesystem::remove(e.path(), ec);
  }
}

base::Status read_extra(const std::string& dir, const ModelMeta& meta, const std::string& role,
                        const std::function<base::Status(InputFile&)>& parse) {
  const FileRecord* rec = meta.extra(role);
  if (!rec) return base::Status::data(meta_path(dir) + " records no " + role + " file");
  // Held until the return, so `parse` also runs under it and must not start a save of this
  // directory.
  DirLock lock;
  base::Status st = lock_for_reading(dir, lock);
  ModelMeta now;
  if (st.is_ok()) st = read_meta_locked(dir, now);
  const FileRecord* now_rec = now.extra(role);
  // Only this role's checksum is compared: a save that wrote the same bytes for it passes,
  // whatever else changed.
  if (st.is_ok() && (!now_rec || now_rec->fnv1a64 != rec->fnv1a64))
    st = base::Status::data("the model in " + dir + " was replaced while it was read; run again");
  if (!st.is_ok()) return st;
  const std::string path = in_dir(dir, rec->name);
  // The content is checked against the record even when `parse` fails, and a mismatch is reported
  // in place of its error.
  return load_file(path, rec, parse);
}

}  // namespace store
