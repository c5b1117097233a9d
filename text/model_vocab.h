// The vocabulary behind a model's word ids. train --vocab saves a copy in
// the model directory (vocab.txt, recorded in model.json with its
// checksum); the commands that show words take it from there.
#pragma once

#include <string>

#include "base/status.h"
#include "store/model_dir.h"
#include "text/vocabulary.h"

namespace text {

// Why model_vocabulary failed, for the advice a front end adds.
enum class VocabFault { other, none_saved, disagrees };

// The model's vocabulary. With a saved copy, `given` (a vocabulary file
// the user names, empty when none) may name the same words only; a file
// that disagrees is refused (VocabFault::disagrees), naming the first id
// that differs. A model saved without one needs `given`
// (VocabFault::none_saved), which must hold at least the model's W words.
base::Status model_vocabulary(const std::string& dir, const store::ModelMeta& meta,
                              const std::string& given, Vocabulary& out, VocabFault* fault = nullptr);

// The file that saves `vocab` with the model.
store::ExtraFile vocab_extra(const Vocabulary& vocab);

}  // namespace text
