// PhraseFinder: the phrases of a corpus, by normalised pointwise mutual
// information. Over the tokens of all documents (N of them), a pair of
// adjacent tokens a b seen n(ab) times scores
//   npmi(a, b) = ln(n(ab) N / (n(a) n(b))) / -ln(n(ab) / N)
// which is 1 for words that only ever appear together, 0 for words
// independent of each other, below 0 for words that avoid each other. A
// pair becomes a phrase when neither token is a stop word or shorter than
// the minimum length, it is seen at least `min_count` times and it scores at
// least `threshold`. The first pass finds phrases of two words and joins
// them; the second (for phrases of three words) counts again over the
// joined tokens and finds pairs of a phrase and a word.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "text/phrases.h"
#include "text/stop_words.h"

namespace text {

class PhraseFinder {
 public:
  // `stop` must outlive the finder.
  PhraseFinder(const StopWords& stop, int min_length) : stop_(stop), min_length_(min_length) {}

  // Keeps one document's tokens, in order.
  void add_doc(const std::vector<std::string>& tokens);

  // The phrases of up to `words` words (2 or 3), which are joined in the
  // kept documents.
  Phrases find(int words, long long min_count, double threshold);

  // Document d's tokens (after find, with the phrases joined) into `out`.
  void doc(size_t d, std::vector<std::string>& out) const;
  size_t docs() const { return ends_.size(); }

  // The score above; 1 when the pair is every token.
  static double npmi(long long pair, long long left, long long right, long long total);

 private:
  int intern(const std::string& w, int words);

  const StopWords& stop_;
  int min_length_;
  std::unordered_map<std::string, int> ids_;
  std::vector<std::string> words_;
  std::vector<char> content_;  // may be part of a phrase
  std::vector<int> length_;    // words in the token: 2 for a phrase of two
  std::vector<int> tokens_;
  std::vector<size_t> ends_;  // end offset of each document in tokens_
};

}  // namespace text
