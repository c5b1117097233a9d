// DraftDocs: the token lists of a corpus on their way to a VocabBuilder:
// given to it as they come, or, when phrases are looked for, kept by a
// PhraseFinder until all are read and then given with the phrases joined.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "text/phrase_finder.h"
#include "text/phrases.h"
#include "text/stop_words.h"
#include "text/vocab_builder.h"

namespace text {

class DraftDocs {
 public:
  // `builder` and `stop` must outlive the object; `phrases`: look for them.
  DraftDocs(VocabBuilder& builder, const StopWords& stop, int min_length, bool phrases);

  void add_doc(const std::vector<std::string>& tokens);

  // The phrases of PhraseFinder::find (none when not looked for), after
  // which every document is in the builder.
  Phrases finish(int words, long long min_count, double threshold);

 private:
  VocabBuilder& builder_;
  std::unique_ptr<PhraseFinder> finder_;
};

}  // namespace text
