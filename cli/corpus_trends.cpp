/*
 * Reads the whole groups file first, then streams the corpus once, pairing each document with its
 * group value by line number in a counter. The table is handed over only after both inputs prove
 * equally long and the ids pass the vocabulary check, so `out` stays untouched on every error.
 */
#include "cli/corpus_trends.h"

#include <vector>

#include "cli/doc_source.h"
#include "engine/inferencer.h"
#include "kernel/infer_mode.h"
#include "kernel/topic_posterior.h"
#include "store/input_file.h"
#include "store/model_dir.h"

namespace btm_cli {

base::Status corpus_trends(const std::string& model_dir, const store::ModelMeta& meta,
                           const kernel::TopicModel& model, const std::string& vocab,
                           const std::string& corpus, const std::string& groups_path, report::Bin bin,
                           report::TrendTable& out) {
  std::vector<std::string> values;
  base::Status st = report::read_group_values(groups_path, values);
  const std::string groups_name = groups_path == "-" ? "<stdin>" : groups_path;
  report::Groups groups;
  if (st.is_ok()) st = report::make_groups(values, bin, groups_name, groups);
  if (!st.is_ok()) return st;
  kernel::TopicPosterior posterior(model, engine::kDefaultInferMode, meta.window);
  report::TrendCounter counter(posterior, groups);
  DocSource source;
  st = source.open_ids(corpus, store::IdBound{meta.vocab_size, store::meta_path(model_dir)});
  if (!st.is_ok()) return st;
  std::vector<int> ws;
  size_t line = 0;
  for (; source.next(ws, st); ++line) {
    if (line >= values.size())
      return base::Status::data(store::where(source.name(), static_cast<long long>(line) + 1) +
                                "this document has no group: " + groups_name + " has only " +
                                std::to_string(values.size()) + " lines (one value per corpus line)");
    counter.add(line, ws.data(), ws.size());
  }
  // next() also returns false on a read error, which must be returned before the lengths are
  // compared, or it would pass for a short corpus.
  if (!st.is_ok()) return st;
  if (line < values.size())
    return base::Status::data(store::where(groups_name, static_cast<long long>(line) + 1) +
                              "this group has no document: " + source.name() + " has only " +
                              std::to_string(line) + " lines (one value per corpus line)");
  // Comes after the loop because the check uses the digest of all ids read.
  st = source.check_vocabulary(model_dir, meta, vocab);
  if (!st.is_ok()) return st;
  out = counter.table();
  return base::Status::ok();
}

}  // namespace btm_cli
