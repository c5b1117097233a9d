/*
 * Settles which vocabulary belongs to a model. When the model's metadata records a saved copy,
 * that copy is the result and a file given by the user is only compared with it; otherwise the
 * given file itself becomes the result, and its size is all that can be checked. vocab_extra is
 * the writing side: it pairs the file's role with a callback that writes the words.
 */
#include "text/model_vocab.h"

#include <algorithm>

namespace text {

namespace {

// The first id whose word differs, or the smaller size when one is a prefix
// of the other.
size_t first_difference(const Vocabulary& a, const Vocabulary& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a.word(static_cast<int>(i)) != b.word(static_cast<int>(i))) return i;
  return n;
}

base::Status check_agrees(const std::string& dir, const Vocabulary& saved, const std::string& given,
                          const Vocabulary& other) {
  if (saved.same_words(other)) return base::Status::ok();
  // If i is below both sizes, two words differ at that id; if it equals a size, one list is the
  // start of the other. Saved words a b c against a b c d give i = 3, so the message compares the
  // sizes.
  const size_t i = first_difference(saved, other);
  std::string why;
  if (i < saved.size() && i < other.size())
    why = "id " + std::to_string(i) + " is \"" + store::shown(other.word(static_cast<int>(i))) +
          "\" there, \"" + store::shown(saved.word(static_cast<int>(i))) + "\" in the model";
  else
    why = "it holds " + std::to_string(other.size()) + " words, the model's " +
          std::to_string(saved.size());
  return base::Status::data(given + " is not the vocabulary of the model in " + dir + " (" + why + ")");
}

}  // namespace

base::Status model_vocabulary(const std::string& dir, const store::ModelMeta& meta,
                              const std::string& given, Vocabulary& out, VocabFault* fault) {
  // Set before the first return, so that read and parse errors report `other`.
  if (fault) *fault = VocabFault::other;
  if (meta.extra(store::kVocabRole)) {
    base::Status st = store::read_extra(dir, meta, store::kVocabRole,
                                        [&](store::InputFile& in) { return Vocabulary::parse(in, out); });
    if (!st.is_ok() || given.empty()) return st;
    Vocabulary other;
    st = Vocabulary::read(given, other);
    if (!st.is_ok()) return st;
    st = check_agrees(dir, out, given, other);
    if (!st.is_ok() && fault) *fault = VocabFault::disagrees;
    return st;
  }
  if (given.empty()) {
    if (fault) *fault = VocabFault::none_saved;
    return base::Status::usage("the model in " + dir + " holds no vocabulary (it was trained without one)");
  }
  base::Status st = Vocabulary::read(given, out);
  if (!st.is_ok()) return st;
  // Extra words are accepted because the model's ids still all have a word; with fewer, some ids
  // would have none.
  if (out.size() < static_cast<size_t>(meta.vocab_size))
    return base::Status::data(given + " holds " + std::to_string(out.size()) +
                              " words, fewer than the model's " + std::to_string(meta.vocab_size) +
                              " (\"vocab_size\" in " + store::meta_path(dir) + ")");
  return base::Status::ok();
}

store::ExtraFile vocab_extra(const Vocabulary& vocab) {
  // The callback holds a reference, so `vocab` must live until the file is written.
  return {store::ModelFile::vocab, [&vocab](std::ostream& out) { vocab.write(out); }};
}

}  // namespace text
