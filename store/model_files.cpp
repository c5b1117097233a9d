/*
 * Derives the names, paths and checks of a model directory's files from one table of rows. A name
 * is built from a row and K, and recognised by the reverse test against the same rows. The output
 * check and the file list add the journal and the train lock, which the table does not hold.
 */
#include "store/model_files.h"

#include <cctype>
#include <filesystem>

#include "store/dir_commit.h"

namespace store {

const char kVocabRole[] = "vocab";
const char kStateRole[] = "state";

const std::vector<ModelFileInfo>& model_files() {
  static const std::vector<ModelFileInfo> files = {
      {ModelFile::pz, "pz", "the p(z) file", "pz", true},
      {ModelFile::pw_z, "pw_z", "the p(w|z) file", "pw_z", true},
      {ModelFile::counts, "counts", "the topic-word counts", "counts", true},
      {ModelFile::vocab, kVocabRole, "the model's vocabulary", "vocab.txt", false},
      {ModelFile::state, kStateRole, "the sampler state", "state", true},
      {ModelFile::meta, "", "model.json", "model.json", false},
  };
  return files;
}

// A value without a row falls back to the last row, model.json, so the order of the table matters
// here too.
const ModelFileInfo& model_file_info(ModelFile f) {
  for (const ModelFileInfo& info : model_files())
    if (info.file == f) return info;
  return model_files().back();
}

std::string per_topics_name(int K, const std::string& ext) { return "k" + std::to_string(K) + "." + ext; }

std::string model_file_name(ModelFile f, int K) {
  const ModelFileInfo& info = model_file_info(f);
  return info.per_topics ? per_topics_name(K, info.name) : info.name;
}

std::string model_file_path(const std::string& dir, ModelFile f, int K) {
  return in_dir(dir, model_file_name(f, K));
}

bool is_model_file_name(const std::string& name) {
  for (const ModelFileInfo& info : model_files()) {
    if (!info.per_topics) {
      if (name == info.name) return true;
      continue;
    }
    // k<digits>.<name>
    const size_t dot = name.find('.');
    // At least one digit must stand between the k and the first dot: k.pz has its dot at 1 and is
    // passed over, while k20.pz has it at 3 and goes on to the digit test.
    if (name.size() < 3 || name[0] != 'k' || dot == std::string::npos || dot < 2) continue;
    bool digits = true;
    for (size_t i = 1; i < dot; ++i) digits = digits && std::isdigit(static_cast<unsigned char>(name[i]));
    // All that follows the first dot must match, so k20.pz.tmp-1 is not a model file's name.
    if (digits && name.compare(dot + 1, std::string::npos, info.name) == 0) return true;
  }
  return false;
}

base::Status check_outputs_outside_models(const std::vector<NamedFile>& files) {
  namespace fs = std::filesystem;
  for (const NamedFile& f : files) {
    if (!f.output || f.path.empty() || f.path == "-") continue;
    const fs::path path(f.path);
    const std::string name = path.filename().string();
    if (!is_model_file_name(name) && name != kJournal && name != kTrainLock) continue;
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::error_code ec;
    // The name alone is not refused: there must be a model.json beside it. K is passed as 0
    // because that name does not depend on it.
    if (!fs::exists(dir / model_file_name(ModelFile::meta, 0), ec)) continue;
    return base::Status::usage(f.option + " names " + f.path + ", a file of the model in " + dir.string() +
                               ": write it elsewhere");
  }
  return base::Status::ok();
}

std::vector<NamedFile> model_dir_files(const std::string& dir, int K, bool written) {
  std::vector<NamedFile> out;
  for (const ModelFileInfo& info : model_files())
    out.push_back({info.label, model_file_path(dir, info.file, K), written});
  // The directory's own bookkeeping: replacing the journal of a save in
  // progress would block every later command on the directory.
  out.push_back({"the model directory's journal", in_dir(dir, kJournal), written});
  out.push_back({"the model directory's train lock", in_dir(dir, kTrainLock), written});
  return out;
}

}  // namespace store
