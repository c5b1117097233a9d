#include "store/model_files.h"

#include <cctype>

#include "store/dir_commit.h"

namespace store {

const char kVocabRole[] = "vocab";
const char kStateRole[] = "state";

namespace {

// The extension of the files named k<K>.<ext>; empty for those of a fixed name.
const char* per_topics_extension(ModelFile f) {
  switch (f) {
    case ModelFile::pz: return "pz";
    case ModelFile::pw_z: return "pw_z";
    case ModelFile::state: return "state";
    case ModelFile::vocab:
    case ModelFile::meta: return "";
  }
  return "";
}

const char* fixed_name(ModelFile f) { return f == ModelFile::vocab ? "vocab.txt" : "model.json"; }

}  // namespace

const std::vector<ModelFileInfo>& model_files() {
  static const std::vector<ModelFileInfo> files = {
      {ModelFile::pz, "pz", "the p(z) file"},
      {ModelFile::pw_z, "pw_z", "the p(w|z) file"},
      {ModelFile::vocab, kVocabRole, "the model's vocabulary"},
      {ModelFile::state, kStateRole, "the sampler state"},
      {ModelFile::meta, "", "model.json"},
  };
  return files;
}

const ModelFileInfo& model_file_info(ModelFile f) {
  for (const ModelFileInfo& info : model_files())
    if (info.file == f) return info;
  return model_files().back();
}

std::string per_topics_name(int K, const std::string& ext) { return "k" + std::to_string(K) + "." + ext; }

std::string model_file_name(ModelFile f, int K) {
  const std::string ext = per_topics_extension(f);
  return ext.empty() ? fixed_name(f) : per_topics_name(K, ext);
}

std::string model_file_path(const std::string& dir, ModelFile f, int K) {
  return in_dir(dir, model_file_name(f, K));
}

bool is_model_file_name(const std::string& name) {
  for (const ModelFileInfo& info : model_files()) {
    const std::string ext = per_topics_extension(info.file);
    if (ext.empty()) {
      if (name == fixed_name(info.file)) return true;
      continue;
    }
    // k<digits>.<ext>
    const size_t dot = name.find('.');
    if (name.size() < 3 || name[0] != 'k' || dot == std::string::npos || dot < 2) continue;
    bool digits = true;
    for (size_t i = 1; i < dot; ++i) digits = digits && std::isdigit(static_cast<unsigned char>(name[i]));
    if (digits && name.compare(dot + 1, std::string::npos, ext) == 0) return true;
  }
  return false;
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
