// StopWords: the words that indexing leaves out, from the built-in English
// list or from a file of one's own.
#pragma once

#include <string>
#include <unordered_set>

#include "cli/status.h"

namespace btm_cli {

class StopWords {
 public:
  // No stop words.
  StopWords() = default;

  // The built-in list of common English function words, in the form the
  // tokenizer produces (lowercase; contractions split at the apostrophe).
  static StopWords english();
  // Reads a file of stop words: every token of every line is one (the text
  // is tokenized like the corpus, so case and punctuation do not matter).
  static Status load(const std::string& path, StopWords& out);
  // "english", "none" or a file path, as the --stopwords option takes it.
  static Status from_option(const std::string& value, StopWords& out);

  bool contains(const std::string& word) const { return words_.count(word) > 0; }
  size_t size() const { return words_.size(); }

 private:
  std::unordered_set<std::string> words_;
};

}  // namespace btm_cli
