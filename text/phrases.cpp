/*
 * Records phrase pairs pass by pass and replays them on a token list, finishing one pass before
 * the next so that later pairs can match tokens already joined.
 */
#include "text/phrases.h"

namespace text {

std::string Phrases::joined(const std::string& left, const std::string& right) {
  return left + '_' + right;
}

std::string Phrases::key(const std::string& left, const std::string& right) {
  std::string k;
  k.reserve(left.size() + right.size() + 1);
  k.append(left).push_back('\0');
  // The NUL keeps "ab" + "c" apart from "a" + "bc".
  k.append(right);
  return k;
}

void Phrases::add_pass(std::vector<Pair> pairs) {
  std::unordered_set<std::string> keys, lefts;
  for (const Pair& p : pairs) {
    keys.insert(key(p.first, p.second));
    lefts.insert(p.first);
  }
  passes_.push_back(std::move(pairs));
  keys_.push_back(std::move(keys));
  lefts_.push_back(std::move(lefts));
}

void Phrases::apply(std::vector<std::string>& tokens) const {
  for (size_t pass = 0; pass < passes_.size(); ++pass) {
    if (tokens.size() < 2) return;
    // This buffer is a shared member, so two threads must not call apply on one object at once.
    joined_.clear();
    for (size_t i = 0; i < tokens.size(); ++i) {
      // The first-word check spares building a key for tokens that start no pair.
      if (i + 1 < tokens.size() && lefts_[pass].count(tokens[i]) &&
          keys_[pass].count(key(tokens[i], tokens[i + 1]))) {
        joined_.push_back(joined(tokens[i], tokens[i + 1]));
        ++i;
      } else {
        joined_.push_back(std::move(tokens[i]));
      }
    }
    tokens.swap(joined_);
  }
}

}  // namespace text
