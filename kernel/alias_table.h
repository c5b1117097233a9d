// Walker's alias method: draws from m fixed weights in O(1) after an O(m)
// build.
//
// The table has one 32-bit cell per entry, so that a word's table over all
// K topics takes no more than its row of counts. A cell holds, in its low
// `alias_bits`, the entry that its slot passes the draw to, and above them
// the slot's threshold in fixed point of 32 - alias_bits bits. A draw picks
// slot s uniformly and keeps s when a uniform number of as many bits lies
// below the threshold, else takes the alias. Entry i is then drawn with
// probability (t_i + sum over slots j aliased to i of (2^b - t_j)) / (m 2^b);
// the thresholds are rounded to the nearest step, so this matches
// w_i / sum(w) to within 2^-(b+1) / m per slot (b = 22 for up to 1024
// entries, 16 for up to 65536).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace kernel {

class AliasLayout {
 public:
  // For tables of at most max_entries (>= 1) entries.
  explicit AliasLayout(uint32_t max_entries) {
    alias_bits_ = 1;
    while (alias_bits_ < 31 && (uint64_t{1} << alias_bits_) < max_entries) ++alias_bits_;
    threshold_bits_ = 32 - alias_bits_;
  }
  int alias_bits() const { return alias_bits_; }
  int threshold_bits() const { return threshold_bits_; }
  uint32_t alias_mask() const { return (uint32_t{1} << alias_bits_) - 1; }

  // The entry of the m-cell table drawn by the 64-bit uniform value r: the
  // high half of r * m is the slot, the bits below it the uniform number.
  uint32_t draw(const uint32_t* cells, uint32_t m, uint64_t r) const {
    const unsigned __int128 p = static_cast<unsigned __int128>(r) * m;
    const uint32_t slot = static_cast<uint32_t>(p >> 64);
    const uint32_t u = static_cast<uint32_t>(static_cast<uint64_t>(p) >> (64 - threshold_bits_));
    const uint32_t c = cells[slot];
    return u < (c >> alias_bits_) ? slot : (c & alias_mask());
  }

 private:
  int alias_bits_, threshold_bits_;
};

// Builds alias tables; keeps its scratch space from table to table.
class AliasBuilder {
 public:
  // Forms the table of the m >= 1 non-negative weights w, whose sum must be
  // positive and finite: slot i keeps itself with probability
  // threshold(i) and else passes the draw to alias(i).
  void build(const double* w, uint32_t m) {
    double total = 0;
    for (uint32_t i = 0; i < m; ++i) total += w[i];
    threshold_.resize(m);
    alias_.resize(m);
    small_.clear();
    large_.clear();
    for (uint32_t i = 0; i < m; ++i) {
      threshold_[i] = w[i] * m / total;
      alias_[i] = i;
      (threshold_[i] < 1.0 ? small_ : large_).push_back(i);
    }
    // Each small slot keeps its own share and passes the rest of its unit
    // to a large entry, whose excess shrinks by that much.
    while (!small_.empty() && !large_.empty()) {
      const uint32_t s = small_.back(), l = large_.back();
      small_.pop_back();
      alias_[s] = l;
      threshold_[l] -= 1.0 - threshold_[s];
      if (threshold_[l] < 1.0) {
        large_.pop_back();
        small_.push_back(l);
      }
    }
    // What is left holds a whole unit (up to rounding): it keeps its slot.
    for (uint32_t i : small_) threshold_[i] = 1.0;
    for (uint32_t i : large_) threshold_[i] = 1.0;
  }

  double threshold(uint32_t i) const { return threshold_[i]; }
  uint32_t alias(uint32_t i) const { return alias_[i]; }

  // The threshold in fixed point of `bits` bits, rounded to the nearest
  // step; a slot that keeps itself always gets the largest value and its
  // own index as alias, so that every uniform number of `bits` bits keeps it.
  uint32_t fixed_threshold(uint32_t i, int bits, uint32_t& alias) const {
    const double one = static_cast<double>(uint64_t{1} << bits);
    const uint32_t full = static_cast<uint32_t>(one - 1);
    const double t = std::nearbyint(threshold_[i] * one);
    alias = t > full ? i : alias_[i];
    return t > full ? full : static_cast<uint32_t>(t);
  }

  // The packed cells of `layout` for the table just built.
  void pack(const AliasLayout& layout, uint32_t* cells) const {
    for (uint32_t i = 0; i < threshold_.size(); ++i) {
      uint32_t a;
      const uint32_t t = fixed_threshold(i, layout.threshold_bits(), a);
      cells[i] = (t << layout.alias_bits()) | a;
    }
  }

 private:
  std::vector<double> threshold_;
  std::vector<uint32_t> alias_, small_, large_;
};

}  // namespace kernel
