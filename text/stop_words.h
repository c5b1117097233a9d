// StopWords: the words that indexing leaves out, from the built-in English
// list or from a file of one's own.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "base/status.h"
#include "text/word_splitter.h"

namespace text {

class StopWords {
 public:
  // No stop words.
  StopWords() = default;

  // The built-in list of common English function words, in the form the
  // tokenizer produces (lowercase; contractions split at the apostrophe).
  static StopWords english();
  // Reads a file of stop words into `out` (which keeps what it holds):
  // every token of every line is one (the text is tokenized by `words`, the
  // corpus's rule, so case, forms and punctuation do not matter).
  static base::Status load(const std::string& path, WordSplitter& words, StopWords& out);
  // The list of index's options: the built-in list unless `no_defaults`,
  // and the words of `file` added (none when empty). The values "english"
  // (the built-in list alone) and "none" (no list) of earlier command lines
  // are still taken.
  static base::Status from_options(bool no_defaults, const std::string& file, WordSplitter& words,
                                   StopWords& out);
  // Adds every token of `text` (tokenized by `words`, as a line of a stop
  // word file is).
  void add_text(const std::string& text, WordSplitter& words);
  // True when the --stopwords value names a file rather than a keyword.
  static bool names_file(const std::string& value);

  // All words, in byte order.
  std::vector<std::string> sorted() const;

  bool contains(const std::string& word) const { return words_.count(word) > 0; }
  size_t size() const { return words_.size(); }

 private:
  std::unordered_set<std::string> words_;
};

}  // namespace text
