/*
 * Passes token lists to the vocabulary builder at once, or holds them until the phrases of the
 * whole corpus are known.
 */
#include "text/draft_docs.h"

namespace text {

DraftDocs::DraftDocs(VocabBuilder& builder, const StopWords& stop, int min_length, bool phrases)
    : builder_(builder) {
  if (phrases) finder_ = std::make_unique<PhraseFinder>(stop, min_length);
}

void DraftDocs::add_doc(const std::vector<std::string>& tokens) {
  if (finder_) finder_->add_doc(tokens);
  else builder_.add_doc(tokens);
}

Phrases DraftDocs::finish(int words, long long min_count, double threshold) {
  if (!finder_) return Phrases();
  Phrases phrases = finder_->find(words, min_count, threshold);
  std::vector<std::string> tokens;
  for (size_t d = 0; d < finder_->docs(); ++d) {
    finder_->doc(d, tokens);
    builder_.add_doc(tokens);
  }
  // Lets go of the held documents; a later add_doc would go straight to the builder.
  finder_.reset();
  return phrases;
}

}  // namespace text
