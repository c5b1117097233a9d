/*
 * Writes a model's p(z) and p(w|z) to two files in a chosen directory, as text or as NumPy arrays.
 * The target paths are checked against the model's own files first, then the model is loaded, and
 * both files are written through AtomicFile and published, p(z) first.
 */
#include "cli/cmd_export.h"

#include <filesystem>
#include <functional>
#include <vector>

#include "cli/model_options.h"
#include "kernel/topic_model.h"
#include "store/atomic_file.h"
#include "store/dir_commit.h"
#include "store/file_identity.h"
#include "store/model_dir.h"
#include "store/npy_file.h"

namespace btm_cli {

void add_export_options(CLI::App& app, ExportOptions& o) {
  add_model_dir_option(app, o.model_dir);
  app.add_option("--format", o.format,
                 "text: k<K>.pz and k<K>.pw_z as train --model-format text writes them; npy: "
                 "k<K>.pz.npy (K float64) and k<K>.pw_z.npy (K x W float64, C order), the values "
                 "that the text holds")
      ->capture_default_str()
      ->check(CLI::IsMember({"text", "npy"}));
  app.add_option("--output,-o", o.output, "directory to write the two files in, created if missing")
      ->type_name("DIR")
      ->capture_default_str();
}

base::Status run_export(const ExportOptions& o) {
  store::ModelMeta meta;
  base::Status st = store::read_meta(o.model_dir, meta);
  if (!st.is_ok()) return st;
  const bool npy = o.format == "npy";
  const std::string pz_name = store::per_topics_name(meta.topics, npy ? "pz.npy" : "pz"),
                    pw_name = store::per_topics_name(meta.topics, npy ? "pw_z.npy" : "pw_z");
  const std::string pz_path = store::in_dir(o.output, pz_name), pw_path = store::in_dir(o.output, pw_name);
  // The targets join the model's own files in one list, so that an export which would write over
  // one of them is refused before anything is loaded.
  std::vector<store::NamedFile> files = store::model_dir_files(o.model_dir, meta.topics, false);
  files.push_back({"the exported " + pz_name, pz_path, true});
  files.push_back({"the exported " + pw_name, pw_path, true});
  st = store::check_distinct(files);
  if (!st.is_ok()) return st;
  kernel::TopicModel model;
  st = store::load_model(o.model_dir, meta, model);
  if (!st.is_ok()) return st;
  std::error_code ec;
  // Comes after the load, so a model that cannot be read leaves no new directory behind. A
  // directory that already exists sets no error.
  std::filesystem::create_directories(o.output, ec);
  if (ec) return base::Status::data("cannot create the directory " + o.output + ": " + ec.message());
  // Both files are finished before either replaces its target.
  store::AtomicFile pz, pw;
  // The lambdas capture by reference and run in the loop below, while model and npy are still in
  // scope.
  const std::vector<std::pair<store::AtomicFile*, std::function<void(std::ostream&)>>> writes = {
      {&pz,
       [&](std::ostream& out) {
         if (npy) store::write_npy(out, {model.pz.size()}, model.pz.data(), model.pz.size());
         else out << kernel::pz_text(model);
       }},
      {&pw, [&](std::ostream& out) {
         if (npy)
           store::write_npy(out, {static_cast<size_t>(model.K), static_cast<size_t>(model.W)},
                            model.pw_z.data(), model.pw_z.size());
         else kernel::write_pw_z(model, out);
       }}};
  // Entry 0 goes to pz_path and entry 1 to pw_path, so the order of writes must stay p(z), then
  // p(w|z). A failure returns before either file is published.
  for (size_t i = 0; i < writes.size(); ++i) {
    st = writes[i].first->open(i == 0 ? pz_path : pw_path);
    if (st.is_ok()) writes[i].second(writes[i].first->stream());
    if (st.is_ok()) st = writes[i].first->finish();
    if (!st.is_ok()) return st;
  }
  st = pz.publish();
  if (st.is_ok()) st = pw.publish();
  return st;
}

}  // namespace btm_cli
