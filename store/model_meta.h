// ModelMeta: what model.json records of a model (the run's settings, the
// seed, the corpus and its counts, the tool version and every file saved
// with the model, each with its length and checksum), and its one JSON form
// both ways.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/status.h"
#include "engine/sampler_kind.h"
#include "kernel/fixed_run.h"

namespace store {

// What model.json records of one model file, so that a loader can tell a
// file that belongs to another model: its name, length and checksum.
struct FileRecord {
  std::string name;
  unsigned long long bytes = 0;
  std::string fnv1a64;  // 16 hex digits
};

struct ModelMeta {
  int topics = 0;      // K
  int vocab_size = 0;  // W
  double alpha = 0;
  double beta = 0;  // as configured
  // The learned beta (train --optimize-priors N): refitted every N
  // iterations from the burn-in on; "optimize_priors", "optimize_burn_in"
  // and "beta_learned" in model.json, absent when not learned (N 0). p(w|z)
  // follows from the counts with model_beta().
  int optimize_priors = 0;
  int optimize_burn_in = 0;
  std::optional<double> beta_learned;
  double model_beta() const { return beta_learned ? *beta_learned : beta; }
  // The background topic's index ("background_topic", absent without one):
  // its p(w|z) is the corpus's word frequencies, not sampled.
  std::optional<int> background_topic;
  // Its share of the other topics' words ("background_share", recorded with
  // the background topic; absent in models whose background took whole
  // terms only, which are read as a share of 0).
  std::optional<double> background_share;
  int iterations = 0;       // iterations asked for
  int iterations_done = 0;  // iterations behind the model files
  int save_every = 0;
  int window = fixed_run::pair_window;  // pair window; the triple window is always 10
  uint32_t seed = 0;
  int threads = 1;
  int ranks = 1;  // processes of the run (mpirun -np); recorded when more than 1
  // The sampler and the mh sampler's steps per term (absent from
  // model.json for exact, as in files written before mh).
  engine::Sampler sampler = engine::Sampler::exact;
  int mh_steps = 0;
  std::string corpus;  // absolute path of the training corpus
  // The corpus's content (kernel::Corpus::digest) as 16 hex digits; empty
  // in model.json written before it was recorded.
  std::string corpus_digest;
  std::string vocab;  // absolute path of the vocabulary, empty if none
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
  // pw_z_file records the file that holds p(w|z): k<K>.pw_z (role "pw_z")
  // when counts_format is 0, else k<K>.counts (role "counts") of that
  // version (store/counts_file.h), with model.json of format version 3.
  FileRecord pz_file, pw_z_file;
  int counts_format = 0;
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

// The JSON object of model.json (the summary shows the same names).
nlohmann::json to_json(const ModelMeta& meta);
// The file's text: to_json, pretty-printed.
std::string meta_text(const ModelMeta& meta);
// Reads and checks model.json's object; `at` starts every message ("DIR/model.json: ").
base::Status meta_from_json(const nlohmann::json& j, ModelMeta& out, const std::string& at);

}  // namespace store
