// Vocabulary: the words behind the word ids, with their counts. The file
// holds one line per id, ids from 0 in order of descending count:
//
//   0<TAB>market<TAB>412
//   1<TAB>price<TAB>388
#pragma once

#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/status.h"
#include "store/input_file.h"

namespace text {

class Vocabulary {
 public:
  // Numbers the words by descending count (equal counts in byte order of the
  // words), keeping those counted at least `min_count` times and at most
  // `max_size` of them (0: no limit). new_id[i] becomes the id of words[i],
  // or -1 for a word left out.
  static Vocabulary from_counts(const std::vector<std::string>& words, const std::vector<long long>& counts,
                                long long min_count, size_t max_size, std::vector<int>& new_id);

  // Reads and checks a vocabulary file: three tab-separated fields per line,
  // the ids 0, 1, 2, ... in order, distinct non-empty words, counts >= 0.
  static base::Status read(const std::string& path, Vocabulary& out);
  // The same from an open input, read to its end.
  static base::Status parse(store::InputFile& in, Vocabulary& out);
  // The vocabulary of `words` (ids in their order) with their counts, as
  // counts() and words() give them back: a data error for an empty or
  // repeated word, a negative count or lists of two lengths.
  static base::Status of_words(std::vector<std::string> words, const std::vector<long long>& counts,
                               Vocabulary& out);
  // Every word's count, in id order.
  const std::vector<long long>& counts() const { return counts_; }
  // Writes the file form.
  void write(std::ostream& out) const;

  // The id of `word`, -1 when it is not in the vocabulary.
  int id(const std::string& word) const;
  const std::string& word(int id) const { return words_[id]; }
  // Every word, in id order.
  const std::vector<std::string>& words() const { return words_; }
  long long count(int id) const { return counts_[id]; }
  size_t size() const { return words_.size(); }
  // True when both hold the same words under the same ids (counts aside).
  bool same_words(const Vocabulary& other) const { return words_ == other.words_; }
  // The ids of the known tokens, in order, into `ids` (cleared first);
  // returns the number of unknown tokens. With `unknown`, the unknown
  // tokens themselves go there (cleared first), in order.
  size_t map(const std::vector<std::string>& tokens, std::vector<int>& ids,
             std::vector<std::string>* unknown = nullptr) const;

 private:
  base::Status add(std::string word, long long count);

  std::vector<std::string> words_;
  std::vector<long long> counts_;
  std::unordered_map<std::string, int> ids_;
};

}  // namespace text
