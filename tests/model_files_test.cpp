// The one list of a model directory's files: their names for K topics, and
// which names are those of a model's file (what a train may remove the
// temporaries of).
#include "store/model_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ModelDirFileList, NamesForKTopics) {
  using store::ModelFile;
  EXPECT_EQ(store::model_file_name(ModelFile::pz, 20), "k20.pz");
  EXPECT_EQ(store::model_file_name(ModelFile::pw_z, 20), "k20.pw_z");
  EXPECT_EQ(store::model_file_name(ModelFile::state, 7), "k7.state");
  EXPECT_EQ(store::model_file_name(ModelFile::vocab, 7), "vocab.txt");
  EXPECT_EQ(store::model_file_name(ModelFile::meta, 7), "model.json");
  EXPECT_EQ(store::model_file_path("m/", ModelFile::pz, 3), "m/k3.pz");
  // model.json, which records the others, is the last a save writes.
  EXPECT_EQ(store::model_files().back().file, ModelFile::meta);
  EXPECT_EQ(store::model_dir_files("m", 3, true).size(), store::model_files().size() + 2);
}

TEST(ModelDirFileList, WhichNamesAreAModelsFiles) {
  const struct {
    const char* name;
    bool model_file;
  } cases[] = {
      {"k20.pz", true},          {"k1.pw_z", true},    {"k300.state", true}, {"vocab.txt", true},
      {"model.json", true},      {"k20.pz_d", false},  {"k.pz", false},      {"kx.pz", false},
      {"k20.pz.bak", false},     {"notes.txt", false}, {"k20", false},       {"vocab.txt~", false},
      {"K20.pz", false},         {"k2a.state", false}, {"", false},          {"k20.counts", true},
      {"k20.counts.npy", false},
  };
  for (const auto& c : cases) EXPECT_EQ(store::is_model_file_name(c.name), c.model_file) << c.name;
}

}  // namespace
