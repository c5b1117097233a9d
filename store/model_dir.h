// The model directory that `train` writes and the other subcommands read:
//   DIR/k<K>.pz     K values of p(z)
//   DIR/k<K>.pw_z   K lines of W values of p(w|z)
//   DIR/model.json  ModelMeta: the run configuration, the seed, the corpus
//                   and its counts, and the tool version; the other
//                   subcommands take K, W and the pair window from it.
// Paths, the metadata's text and reader, and the loading and saving of a
// whole model, checked before any of it is used.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "store/input_file.h"
#include "store/model_files.h"
#include "base/status.h"
#include "kernel/fixed_run.h"
#include "kernel/topic_model.h"

namespace store {

// What model.json records of one model file, so that a loader can tell a
// file that belongs to another model: its name, length and checksum.
struct FileRecord {
  std::string name;
  unsigned long long bytes = 0;
  std::string fnv1a64;  // 16 hex digits
};

struct ModelMeta {
  int topics = 0;           // K
  int vocab_size = 0;       // W
  double alpha = 0;
  double beta = 0;
  int iterations = 0;       // iterations asked for
  int iterations_done = 0;  // iterations behind the model files
  int save_every = 0;
  int window = fixed_run::pair_window;  // pair window; the triple window is always 10
  uint32_t seed = 0;
  int threads = 1;
  int ranks = 1;            // processes of the run (mpirun -np); recorded when more than 1
  // The sampler, "exact" or "mh", and the mh sampler's steps per term
  // (absent from model.json for exact, as in files written before mh).
  std::string sampler = "exact";
  int mh_steps = 0;
  std::string corpus;       // absolute path of the training corpus
  std::string vocab;        // absolute path of the vocabulary, empty if none
  long long documents = 0;
  long long tokens = 0;
  unsigned long long terms = 0;
  // The training corpus's mean log-likelihood per term under the saved
  // model; absent when not computed.
  std::optional<double> log_likelihood;
  std::string tool_version;
  // The model files as written; absent (has_records false) in model.json of
  // format version 1, whose files are then loaded unchecked.
  bool has_records = false;
  FileRecord pz_file, pw_z_file;
  // Further files saved with the model, by role: kVocabRole (the
  // vocabulary of the word ids) and kStateRole (the sampler's state).
  std::map<std::string, FileRecord> extra_files;
  // The settings of the index run that built the vocabulary, as compact
  // JSON; empty when they are not known.
  std::string tokenizer;

  const FileRecord* extra(const std::string& role) const {
    auto it = extra_files.find(role);
    return it == extra_files.end() ? nullptr : &it->second;
  }
};

// A file saved together with the model files (the vocabulary or the
// sampler's state) and what writes its contents.
struct ExtraFile {
  ModelFile file;
  std::function<void(std::ostream&)> write;
};

// DIR/model.json
std::string meta_path(const std::string& dir);
// The file's text: one JSON object, pretty-printed.
std::string meta_text(const ModelMeta& meta);
// Reads and checks DIR/model.json, after finishing a save that a killed
// run left half done.
base::Status read_meta(const std::string& dir, ModelMeta& out);


// Loads DIR/k<K>.pz and DIR/k<K>.pw_z with K and W from `meta`. Every value
// must be a finite positive number, p(z) must hold K values, p(w|z) K rows
// of W values, and p(z) and every row must sum to 1 (within 1e-4). Each
// file must be the one that `meta` records; a file of another model is
// named in the error. A save running meanwhile is waited for.
base::Status load_model(const std::string& dir, const ModelMeta& meta, kernel::TopicModel& out);


// Writes the three files of the model directory as one: all are written to
// temporaries first, then renamed as a group (see dir_commit.h), so that at
// any moment the directory holds the complete earlier model or the complete
// new one. model.json records the new files' lengths and checksums.
// `extras` are written and renamed with them, and recorded in model.json in
// place of the extra files that `meta` records.
base::Status save_model(const std::string& dir, const kernel::TopicModel& model, const ModelMeta& meta,
                  const std::vector<ExtraFile>& extras = {});

// Removes the temporaries that a killed save left in `dir`: those of every
// file of a model directory (".k<K>.pz.tmp-*", ".vocab.txt.tmp-*",
// ".k<K>.state.tmp-*", ...) and of the journal. The caller holds the train
// lock: only a train saves there.
void remove_stale_temporaries(const std::string& dir);

// Reads the file that model.json records for `role` (InputFile in hand,
// `parse` reads it to its end) and checks that it is that file, under the
// directory's read lock. The caller checks first that there is one.
base::Status read_extra(const std::string& dir, const ModelMeta& meta, const std::string& role,
                  const std::function<base::Status(InputFile&)>& parse);

}  // namespace store
