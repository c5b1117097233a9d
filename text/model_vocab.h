// The vocabulary behind a model's word ids. train --vocab saves a copy in
// the model directory (vocab.txt, recorded in model.json with its
// checksum); the commands that show words take it from there.
#pragma once

#include <string>

#include "base/status.h"
#include "store/model_dir.h"
#include "text/vocabulary.h"

namespace text {

// The model's vocabulary. With a saved copy, `given` (a --vocab option,
// empty when not given) may name the same words only; a file that
// disagrees is refused, naming the first id that differs. A model saved
// without one needs `given`, which must hold at least the model's W words.
base::Status model_vocabulary(const std::string& dir, const store::ModelMeta& meta,
                              const std::string& given, Vocabulary& out);

// The file that saves `vocab` with the model.
store::ExtraFile vocab_extra(const Vocabulary& vocab);

}  // namespace text
