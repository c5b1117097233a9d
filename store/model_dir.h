// The model directory that `train` writes and the other subcommands read:
//   DIR/k<K>.pz     K values of p(z)
//   DIR/k<K>.pw_z   K lines of W values of p(w|z)
//     or k<K>.counts  the topic-word counts they follow from (binary)
//   DIR/model.json  ModelMeta: the run configuration, the seed, the corpus
//                   and its counts, and the tool version; the other
//                   subcommands take K, W and the pair window from it.
// Paths, the metadata's text and reader, and the loading and saving of a
// whole model, checked before any of it is used.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/status.h"
#include "engine/count_model.h"
#include "engine/topic_counts.h"
#include "kernel/fixed_run.h"
#include "kernel/topic_model.h"
#include "kernel/word_rows.h"
#include "store/counts_file.h"
#include "store/dir_commit.h"
#include "store/input_file.h"
#include "store/model_files.h"
#include "store/model_meta.h"

namespace store {

// A file saved together with the model files (the vocabulary or the
// sampler's state) and what writes its contents.
struct ExtraFile {
  ModelFile file;
  std::function<void(std::ostream&)> write;
};

// DIR/model.json
std::string meta_path(const std::string& dir);
// Reads and checks DIR/model.json, after finishing a save that a killed
// run left half done.
base::Status read_meta(const std::string& dir, ModelMeta& out);

// Loads DIR/k<K>.pz and DIR/k<K>.pw_z (or DIR/k<K>.counts, when `meta`
// records it) with K and W from `meta`. Every value must be a finite
// positive number, p(z) must hold K values, p(w|z) K rows of W values, and
// p(z) and every row must sum to 1 (within 1e-4). Each file must be the one
// that `meta` records; a file of another model is named in the error. A
// save running meanwhile is waited for. Either form gives the same doubles:
// those of the text. With `counts`, a model saved binary also gives its
// counts there (null for one saved as text).
base::Status load_model(const std::string& dir, const ModelMeta& meta, kernel::TopicModel& out,
                        std::shared_ptr<engine::TopicCounts>* counts = nullptr);

// The same as the word-major rows that inference reads (kernel/word_rows.h):
// a binary model is decoded straight into them, without the topic-major
// copy.
base::Status load_word_rows(const std::string& dir, const ModelMeta& meta, kernel::WordRows& out);

// p(z) and each topic's `top` words with their p(w|z), as eval::top_words
// picks them from the loaded model: from a binary model without building
// its rows.
base::Status load_top_words(const std::string& dir, const ModelMeta& meta, int top, std::vector<double>& pz,
                            TopWordLists& out);

// Writes the three files of the model directory as one: all are written to
// temporaries first, then renamed as a group (see dir_commit.h), so that at
// any moment the directory holds the complete earlier model or the complete
// new one. model.json records the new files' lengths and checksums.
// `extras` are written and renamed with them, and recorded in model.json in
// place of the extra files that `meta` records.
// This form writes p(w|z) as text, from the values of `model`.
base::Status save_model(const std::string& dir, const kernel::TopicModel& model, const ModelMeta& meta,
                        const std::vector<ExtraFile>& extras = {});
// This form writes from the counts, without a dense copy of the model:
// with `binary`, k<K>.counts (store/counts_file.h) in place of k<K>.pw_z,
// otherwise the text of the form above, byte for byte. A model with a
// background topic is saved as text only (a usage error with `binary`).
base::Status save_model(const std::string& dir, const engine::CountModel& model, bool binary,
                        const ModelMeta& meta, const std::vector<ExtraFile>& extras = {});

// Makes `dir` ready for a writer of its model (a train, or a save of the
// C++ API): creates it, takes its train lock (refusing a directory that a
// train is writing), finishes a save that a killed run left half done,
// removes its stray temporaries and makes sure a file can be written there,
// before any time is spent. `train_lock` is then held by the caller.
base::Status prepare_model_dir(const std::string& dir, DirLock& train_lock);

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
