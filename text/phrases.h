// Phrases: pairs of adjacent tokens that are joined with '_' into one
// token (real time -> real_time), in passes: the second pass joins pairs
// whose words may be phrases of the first (new_york times ->
// new_york_times). Each pass reads the tokens from the left and joins a
// pair of its list, then goes on after it, so that "a b c" with the pairs
// (a, b) and (b, c) becomes "a_b c".
#pragma once

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace text {

class Phrases {
 public:
  using Pair = std::pair<std::string, std::string>;

  // Adds a pass that joins `pairs` (kept in the order given).
  void add_pass(std::vector<Pair> pairs);

  // Joins the pairs of every pass in `tokens`, in place.
  void apply(std::vector<std::string>& tokens) const;

  const std::vector<std::vector<Pair>>& passes() const { return passes_; }
  bool empty() const { return passes_.empty(); }

  // The token that joins `left` and `right`.
  static std::string joined(const std::string& left, const std::string& right);
  // The key of a pair in a pass's set (tokens never hold a NUL byte).
  static std::string key(const std::string& left, const std::string& right);

 private:
  std::vector<std::vector<Pair>> passes_;
  std::vector<std::unordered_set<std::string>> keys_;   // per pass
  std::vector<std::unordered_set<std::string>> lefts_;  // per pass: the first tokens
  mutable std::vector<std::string> joined_;             // scratch
};

}  // namespace text
