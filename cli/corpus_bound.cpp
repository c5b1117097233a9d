/*
 * Settles how many word ids a corpus may use and which source to name for that limit, with the
 * vocabulary file taking precedence over the option.
 */
#include "cli/corpus_bound.h"

namespace btm_cli {

base::Status corpus_id_bound(const std::string& vocab_path, int vocab_size, store::IdBound& bound,
                             text::Vocabulary& vocab) {
  if (vocab_path.empty()) {
    if (vocab_size > 0) bound = {vocab_size, "--vocab-size " + std::to_string(vocab_size)};
    return base::Status::ok();
  }
  base::Status st = text::Vocabulary::read(vocab_path, vocab);
  if (!st.is_ok()) return st;
  // With 5000 given and 4999 words in the file this fails before `bound` is set.
  if (vocab_size > 0 && static_cast<size_t>(vocab_size) != vocab.size())
    return base::Status::usage("--vocab-size " + std::to_string(vocab_size) + " disagrees with " +
                               vocab_path + ", which holds " + std::to_string(vocab.size()) + " words");
  bound = {static_cast<long long>(vocab.size()), vocab_path};
  return base::Status::ok();
}

}  // namespace btm_cli
