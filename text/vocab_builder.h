// VocabBuilder: the words of a collection of documents counted the way
// index counts them, and the vocabulary chosen from them by index's rules.
// Tokens shorter than the minimum length (but for emoji, when kept) and stop
// words are left out; each
// distinct word gets a provisional id in order of first appearance and the
// documents are kept as provisional ids, one flat array with offsets. The
// vocabulary then drops the words held by too few or too many documents as
// if never counted and numbers the rest by Vocabulary::from_counts
// (min_count, max_vocab).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "base/status.h"
#include "text/stop_words.h"
#include "text/vocabulary.h"

namespace text {

// --max-df: a count of documents, or a share of them when written with a
// decimal point or an exponent, or below 1. Empty: all documents.
struct DocLimit {
  bool share = true;
  double value = 1.0;

  // The most documents allowed out of `docs`.
  long long of(long long docs) const;
};

// Reads a --max-df value; a bad one is a usage error naming `name`.
base::Status parse_max_df(const std::string& text, DocLimit& out, const std::string& name = "--max-df");

class VocabBuilder {
 public:
  // `stop` must outlive the builder; `keep_emoji`: emoji tokens (rule 2's)
  // are never too short.
  VocabBuilder(const StopWords& stop, int min_length, bool keep_emoji = false)
      : stop_(stop), min_length_(min_length), keep_emoji_(keep_emoji) {}

  // Counts one document's tokens (Tokenizer::split's output), in order.
  void add_doc(const std::vector<std::string>& tokens);

  // The vocabulary by index's rules; new_id[i] becomes the id of the word
  // with provisional id i, or -1 for a word left out.
  Vocabulary build(long long min_count, long long min_df, const DocLimit& max_df, size_t max_vocab,
                   std::vector<int>& new_id) const;

  // The documents as provisional ids: document d is
  // tokens()[ends()[d-1] .. ends()[d]) (from 0 for the first).
  const std::vector<int>& tokens() const { return tokens_; }
  const std::vector<size_t>& ends() const { return ends_; }

  long long docs() const { return static_cast<long long>(ends_.size()); }
  long long all_tokens() const { return all_tokens_; }      // every token added
  long long short_tokens() const { return short_tokens_; }  // below the minimum length
  long long stop_tokens() const { return stop_tokens_; }    // stop words

 private:
  void add_word(const std::string& w);

  const StopWords& stop_;
  int min_length_;
  bool keep_emoji_;
  std::unordered_map<std::string, int> ids_;
  std::vector<std::string> words_;
  std::vector<long long> counts_;
  std::vector<long long> df_;        // documents holding each word
  std::vector<long long> last_doc_;  // the last document that counted it
  std::vector<int> tokens_;
  std::vector<size_t> ends_;  // end offset of each document in tokens_
  long long all_tokens_ = 0, short_tokens_ = 0, stop_tokens_ = 0;
};

}  // namespace text
