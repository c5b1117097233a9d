/*
 * Learns phrases by counting neighbouring tokens in a corpus held in memory as ids. add_doc
 * appends each document to one flat array and records where it ends; find counts, scores and then
 * rewrites that array with the joined tokens, so that its next pass, and doc afterwards, see the
 * phrases. Add all documents before calling find.
 */
#include "text/phrase_finder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "text/tokenizer.h"

namespace text {

double PhraseFinder::npmi(long long pair, long long left, long long right, long long total) {
  const double p_ab = static_cast<double>(pair) / static_cast<double>(total);
  // Here -ln(p_ab) would be 0 and the division below undefined.
  if (pair >= total) return 1.0;
  // With 10 pairs, 10 of each word and 1000 tokens this is ln(10000 / 100) = ln 100; divided by
  // -ln(0.01) = ln 100 it scores 1. The products are taken in double so that large counts cannot
  // overflow.
  const double pmi = std::log(static_cast<double>(pair) * static_cast<double>(total) /
                              (static_cast<double>(left) * static_cast<double>(right)));
  return pmi / -std::log(p_ab);
}

int PhraseFinder::intern(const std::string& w, int words) {
  auto [it, inserted] = ids_.emplace(w, static_cast<int>(words_.size()));
  if (inserted) {
    // words_, content_ and length_ are all indexed by id and must grow together.
    words_.push_back(w);
    content_.push_back(words > 1 || (Tokenizer::char_count(w) >= static_cast<size_t>(min_length_) &&
                                     !stop_.contains(w)));
    length_.push_back(words);
  }
  return it->second;
}

void PhraseFinder::add_doc(const std::vector<std::string>& tokens) {
  for (const std::string& t : tokens) tokens_.push_back(intern(t, 1));
  ends_.push_back(tokens_.size());
}

Phrases PhraseFinder::find(int words, long long min_count, double threshold) {
  Phrases phrases;
  auto key = [](int a, int b) { return (static_cast<uint64_t>(a) << 32) | static_cast<uint32_t>(b); };
  for (int length = 2; length <= words; ++length) {
    std::vector<long long> count(words_.size(), 0);
    for (int t : tokens_) ++count[t];
    std::unordered_map<uint64_t, long long> pairs;
    size_t begin = 0;
    for (size_t end : ends_) {
      for (size_t i = begin; i + 1 < end; ++i) {
        const int a = tokens_[i], b = tokens_[i + 1];
        // The length test keeps the third-word pass to a phrase and a word (2 + 1 or 1 + 2); two
        // plain words were already judged in the pass before.
        if (content_[a] && content_[b] && length_[a] + length_[b] == length) ++pairs[key(a, b)];
      }
      begin = end;
    }
    const long long total = static_cast<long long>(tokens_.size());
    std::vector<std::pair<int, int>> chosen;
    for (const auto& [k, n] : pairs) {
      const int a = static_cast<int>(k >> 32), b = static_cast<int>(k & 0xffffffffu);
      if (n >= min_count && npmi(n, count[a], count[b], total) >= threshold) chosen.emplace_back(a, b);
    }
    if (chosen.empty()) break;
    // The hash map's order is unspecified; sorting by the words makes the recorded list
    // repeatable.
    std::sort(chosen.begin(), chosen.end(), [&](const auto& x, const auto& y) {
      return words_[x.first] != words_[y.first] ? words_[x.first] < words_[y.first]
                                                : words_[x.second] < words_[y.second];
    });
    std::unordered_set<uint64_t> join;
    std::vector<Phrases::Pair> pass;
    for (const auto& [a, b] : chosen) {
      join.insert(key(a, b));
      pass.emplace_back(words_[a], words_[b]);
    }
    // The same joins as Phrases::apply: from the left, a joined pair is not
    // looked at again.
    std::vector<int> joined;
    joined.reserve(tokens_.size());
    begin = 0;
    for (size_t& end : ends_) {
      for (size_t i = begin; i < end; ++i) {
        const int a = tokens_[i];
        if (i + 1 < end && join.count(key(a, tokens_[i + 1]))) {
          const int b = tokens_[i + 1];
          joined.push_back(intern(Phrases::joined(words_[a], words_[b]), length_[a] + length_[b]));
          ++i;
        } else {
          joined.push_back(a);
        }
      }
      // `end` still holds the old offset here, which is where the next document starts; only then
      // may it take the new one.
      begin = end;
      end = joined.size();
    }
    tokens_.swap(joined);
    phrases.add_pass(std::move(pass));
  }
  return phrases;
}

void PhraseFinder::doc(size_t d, std::vector<std::string>& out) const {
  out.clear();
  for (size_t i = d == 0 ? 0 : ends_[d - 1]; i < ends_[d]; ++i) out.push_back(words_[tokens_[i]]);
}

}  // namespace text
