// The model files of a model directory, k<K>.pz (K values of p(z)) and
// k<K>.pw_z (K lines of W values of p(w|z)), loaded and checked against the
// metadata and against each other before any of it is used.
#pragma once

#include <string>

#include "model_meta.h"
#include "status.h"
#include "topic_model.h"

namespace btm_cli {

// "k<K>.<ext>", e.g. model_file_name(20, "pz") is "k20.pz".
std::string model_file_name(int K, const std::string& ext);
// DIR/k<K>.<ext>
std::string model_file(const std::string& dir, int K, const std::string& ext);

// Loads DIR/k<K>.pz and DIR/k<K>.pw_z with K and W from `meta`. Every value
// must be a finite positive number, p(z) must hold K values, p(w|z) K rows
// of W values, and p(z) and every row must sum to 1 (within 1e-4).
Status load_model(const std::string& dir, const ModelMeta& meta, engine::TopicModel& out);

}  // namespace btm_cli
