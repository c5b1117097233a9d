// ModelMeta: the metadata file model.json that `train` writes beside the
// model files: the run configuration, the seed, the corpus and its counts,
// and the tool version. The other subcommands take K, W and the pair window
// from it.
#pragma once

#include <cstdint>
#include <string>

#include "status.h"

namespace btm_cli {

struct ModelMeta {
  int topics = 0;           // K
  int vocab_size = 0;       // W
  double alpha = 0;
  double beta = 0;
  int iterations = 0;       // iterations asked for
  int iterations_done = 0;  // iterations behind the model files
  int save_every = 0;
  int window = 15;          // pair window; the triple window is always 10
  uint32_t seed = 0;
  int threads = 1;
  std::string corpus;       // absolute path of the training corpus
  std::string vocab;        // absolute path of the vocabulary, empty if none
  long long documents = 0;
  long long tokens = 0;
  unsigned long long terms = 0;
  std::string tool_version;
};

// DIR/NAME, without doubling a separator that DIR already ends with.
std::string in_dir(const std::string& dir, const std::string& name);
// DIR/model.json
std::string meta_path(const std::string& dir);
// The file's text: one JSON object, pretty-printed.
std::string meta_text(const ModelMeta& meta);
// Reads and checks DIR/model.json.
Status read_meta(const std::string& dir, ModelMeta& out);

}  // namespace btm_cli
