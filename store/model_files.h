// The files of a model directory, listed once: the save writes them, the
// next train removes a killed save's temporaries of them, the commands
// refuse an output that is one of them, and the readers find them, all
// from this list.
//   k<K>.pz     K values of p(z)
//   k<K>.pw_z   K lines of W values of p(w|z)
//   k<K>.counts or the topic-word counts it follows from, binary
//               (store/counts_file.h)
//   vocab.txt   the vocabulary of the word ids (train --vocab)
//   k<K>.state  the sampler's state (train --save-state)
//   model.json  what the run was and each file's length and checksum
#pragma once

#include <string>
#include <vector>

#include "store/file_identity.h"

namespace store {

enum class ModelFile { pz, pw_z, counts, vocab, state, meta };

// The roles of the files saved beside p(z) and p(w|z), as model.json's
// "files" names them.
extern const char kVocabRole[];  // "vocab", saved as vocab.txt
extern const char kStateRole[];  // "state", saved as k<K>.state

struct ModelFileInfo {
  ModelFile file;
  const char* role;   // its key in model.json's "files"; model.json has none
  const char* label;  // how messages name it: "the p(z) file"
  const char* name;   // its name, or with `per_topics` the extension of k<K>.<name>
  bool per_topics;
};

// Every file of a model directory, in the order a save writes them:
// model.json, which records the others, last.
const std::vector<ModelFileInfo>& model_files();
const ModelFileInfo& model_file_info(ModelFile f);

// "k<K>.<ext>": the name of a file of a model of K topics, e.g.
// per_topics_name(20, "pz_d") is "k20.pz_d".
std::string per_topics_name(int K, const std::string& ext);

// The file's name in a model of K topics: "k20.pz", "vocab.txt", "model.json".
std::string model_file_name(ModelFile f, int K);
// DIR/name
std::string model_file_path(const std::string& dir, ModelFile f, int K);
// True when `name` is the name of a model directory's file for some K.
bool is_model_file_name(const std::string& name);

// A usage error when an output of `files` is a file of a model directory
// (one that holds model.json): a model file by its name, the journal or the
// train lock. Only train and a model's save write those; another command's
// output there would destroy the model or block the directory.
base::Status check_outputs_outside_models(const std::vector<NamedFile>& files);

// Every file of DIR's model of K topics, and the directory's journal and
// train lock, for check_distinct; `written` when the command writes them.
std::vector<NamedFile> model_dir_files(const std::string& dir, int K, bool written);

}  // namespace store
