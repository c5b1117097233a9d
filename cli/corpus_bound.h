// The bound of a training corpus's word ids, from train's and tune's
// --vocab and --vocab-size.
#pragma once

#include <string>

#include "base/status.h"
#include "store/corpus_reader.h"
#include "text/vocabulary.h"

namespace btm_cli {

// With `vocab_path`, its vocabulary (read into `vocab`) bounds the ids, and
// a `vocab_size` above 0 must agree with it; else a `vocab_size` above 0
// does; else `bound` stays as it is (no bound: the largest id decides).
base::Status corpus_id_bound(const std::string& vocab_path, int vocab_size, store::IdBound& bound,
                             text::Vocabulary& vocab);

}  // namespace btm_cli
