#include "engine/delta_counts.h"

#include <algorithm>
#include <cstring>

#include "kernel/term_weights.h"

namespace engine {

namespace {

// Topic + 1 must fit the 24 high bits of a sparse cell; with more topics
// every changed word takes bytes.
constexpr int kMaxSparseTopics = (1 << 24) - 2;

}  // namespace

DeltaCounts::DeltaCounts(const TopicCounts& snapshot, bool copy)
    : n2(snapshot.n2), n3(snapshot.n3), base_(snapshot.cnt.data()),
      K_(static_cast<int>(snapshot.n2.size())),
      W_(static_cast<int>(snapshot.cnt.size() / static_cast<size_t>(snapshot.Kp))), Kp_(snapshot.Kp),
      slot_(copy ? 0 : W_, 0), free_(256) {
  if (copy) copy_.assign(snapshot.cnt.begin(), snapshot.cnt.end());
  max_lg_ = 0;
  if (K_ <= kMaxSparseTopics)
    while (max_lg_ < 16 && (uint64_t{2} << max_lg_) <= cells_of(kNibbles)) ++max_lg_;
  if (max_lg_ < 2) max_lg_ = 0;  // no table smaller than the nibbles: nibbles at once
  chunk_shift_ = 19;             // 2 MiB of cells
  while ((uint64_t{1} << chunk_shift_) < static_cast<uint64_t>(Kp_)) ++chunk_shift_;
  chunk_mask_ = (uint64_t{1} << chunk_shift_) - 1;
  std::fill(scratch_word_, scratch_word_ + kScratchRows, -1);
  std::fill(scratch_used_, scratch_used_ + kScratchRows, 0);
  scratch_.resize(static_cast<size_t>(kScratchRows) * Kp_);
}

bool DeltaCounts::copies(int K, int W) {
  return kernel::padded_topics(K) <= kRowTopics && TopicCounts::table_bytes(K, W) <= kCopyBytes;
}

void DeltaCounts::reset() {
  if (copied()) {
    std::copy(base_, base_ + copy_.size(), copy_.begin());
    return;
  }
  std::fill(slot_.begin(), slot_.end(), 0);
  next_ = 0;
  for (auto& f : free_) f.clear();
  std::fill(scratch_word_, scratch_word_ + kScratchRows, -1);
  std::fill(scratch_used_, scratch_used_ + kScratchRows, 0);
  uses_ = 0;
}

uint64_t DeltaCounts::cells_of(uint64_t lg) const {
  const uint64_t kp = static_cast<uint64_t>(Kp_);
  return lg == kRow ? kp : lg == kBytes ? kp / 4 : lg == kNibbles ? (kp + 7) / 8 : uint64_t{1} << lg;
}

uint64_t DeltaCounts::allocate(uint64_t lg) {
  const uint64_t size = cells_of(lg);
  uint64_t at;
  if (!free_[lg].empty()) {
    at = free_[lg].back();
    free_[lg].pop_back();
  } else {
    const uint64_t align = std::min<uint64_t>(size, 16);
    at = (next_ + align - 1) / align * align;
    // A table or row never straddles two chunks.
    if ((at & chunk_mask_) + size > chunk_mask_ + 1) at = (at | chunk_mask_) + 1;
    next_ = at + size;
    const size_t chunk = static_cast<size_t>((next_ - 1) >> chunk_shift_);
    while (chunks_.size() <= chunk) {
      chunk_store_.emplace_back(size_t{1} << chunk_shift_);
      chunks_.push_back(chunk_store_.back().data());
    }
  }
  uint32_t* p = chunks_[at >> chunk_shift_] + (at & chunk_mask_);
  std::memset(p, 0, size * sizeof(uint32_t));
  return at;
}

void DeltaCounts::change_cell(int w, int k, int d) {
  if (uses_ != 0)
    for (int i = 0; i < kScratchRows; ++i)
      if (scratch_word_[i] == w) scratch_[static_cast<size_t>(i) * Kp_ + k] += d;
  uint64_t s = slot_[w];
  if (s == 0) {
    if (Kp_ <= kRowTopics) to_row(w);
    else if (max_lg_ == 0) to_nibbles(w);
    else slot_[w] = make_slot(allocate(2), 0, 2);
    s = slot_[w];
  }
  while (kind(s) != kRow) {
    if (kind(s) == kNibbles) {
      const int v = nibble(cells(s), k) + d;
      if (v >= -8 && v <= 7) {
        set_nibble(cells(s), k, v);
        return;
      }
      to_bytes(w);  // out of the nibble's range
      s = slot_[w];
      continue;
    }
    if (kind(s) == kBytes) {
      int8_t& c = reinterpret_cast<int8_t*>(cells(s))[k];
      const int v = c + d;
      if (v >= -128 && v <= 127) {
        c = static_cast<int8_t>(v);
        return;
      }
      to_row(w);  // out of the byte's range
      s = slot_[w];
      break;
    }
    uint32_t* t = cells(s);
    const uint32_t mask = (1u << kind(s)) - 1, key = static_cast<uint32_t>(k + 1);
    uint32_t i = probe_start(kind(s), k);
    for (; t[i] != 0; i = (i + 1) & mask) {
      if (t[i] >> 8 != key) continue;
      const int v = static_cast<int8_t>(t[i] & 0xFF) + d;
      if (v >= -128 && v <= 127) {
        t[i] = key << 8 | static_cast<uint8_t>(v);
        return;
      }
      break;  // out of the byte's range: the word takes a row
    }
    if (t[i] != 0) {
      to_row(w);
      s = slot_[w];
      break;
    }
    const uint32_t n = used(s) + 1;
    if (4 * n <= 3 * (mask + 1)) {
      t[i] = key << 8 | static_cast<uint8_t>(d);
      slot_[w] = make_slot(offset(s), n, kind(s));
      return;
    }
    // Over three-quarters full: a table twice the size, unless that would
    // exceed the nibbles.
    if (kind(s) < max_lg_) s = slot_[w] = grow(s);
    else {
      to_nibbles(w);
      s = slot_[w];
    }
  }
  cells(s)[k] += static_cast<uint32_t>(d);
}

uint64_t DeltaCounts::grow(uint64_t s) {
  const uint64_t lg = kind(s) + 1;
  const uint64_t grown = make_slot(allocate(lg), used(s), lg);
  const uint32_t* t = cells(s);
  uint32_t* g = cells(grown);
  const uint32_t mask = (1u << kind(s)) - 1, gmask = (1u << lg) - 1;
  for (uint32_t j = 0; j <= mask; ++j) {
    if (t[j] == 0) continue;
    uint32_t p = probe_start(lg, static_cast<int>(t[j] >> 8) - 1);
    while (g[p] != 0) p = (p + 1) & gmask;
    g[p] = t[j];
  }
  release(s);
  return grown;
}

void DeltaCounts::apply(uint64_t s, int* r) const {
  const uint32_t* t = cells(s);
  if (kind(s) == kNibbles) {
    for (int k = 0; k < Kp_; ++k) r[k] += nibble(t, k);
    return;
  }
  if (kind(s) == kBytes) {
    const int8_t* c = reinterpret_cast<const int8_t*>(t);
    for (int k = 0; k < Kp_; ++k) r[k] += c[k];
    return;
  }
  for (uint32_t j = 0; j < (1u << kind(s)); ++j)
    if (t[j] != 0) r[(t[j] >> 8) - 1] += static_cast<int8_t>(t[j] & 0xFF);
}

void DeltaCounts::to_nibbles(int w) {
  const uint64_t s = slot_[w];
  if (s != 0) {
    const uint32_t* t = cells(s);
    for (uint32_t j = 0; j < (1u << kind(s)); ++j) {
      const int v = static_cast<int8_t>(t[j] & 0xFF);
      if (t[j] != 0 && (v < -8 || v > 7)) {
        to_bytes(w);
        return;
      }
    }
  }
  const uint64_t at = allocate(kNibbles);
  uint32_t* c = chunks_[at >> chunk_shift_] + (at & chunk_mask_);
  if (s != 0) {
    const uint32_t* t = cells(s);
    for (uint32_t j = 0; j < (1u << kind(s)); ++j)
      if (t[j] != 0) set_nibble(c, static_cast<int>(t[j] >> 8) - 1, static_cast<int8_t>(t[j] & 0xFF));
    release(s);
  }
  slot_[w] = make_slot(at, 0, kNibbles);
}

void DeltaCounts::to_bytes(int w) {
  const uint64_t s = slot_[w];
  const uint64_t at = allocate(kBytes);
  int8_t* c = reinterpret_cast<int8_t*>(chunks_[at >> chunk_shift_] + (at & chunk_mask_));
  if (s != 0) {
    const uint32_t* t = cells(s);
    if (kind(s) == kNibbles) {
      for (int k = 0; k < Kp_; ++k) c[k] = static_cast<int8_t>(nibble(t, k));
    } else {
      for (uint32_t j = 0; j < (1u << kind(s)); ++j)
        if (t[j] != 0) c[(t[j] >> 8) - 1] = static_cast<int8_t>(t[j] & 0xFF);
    }
    release(s);
  }
  slot_[w] = make_slot(at, 0, kBytes);
}

void DeltaCounts::to_row(int w) {
  const uint64_t s = slot_[w];
  const uint64_t at = allocate(kRow);
  int* r = reinterpret_cast<int*>(chunks_[at >> chunk_shift_] + (at & chunk_mask_));
  std::memcpy(r, base_ + static_cast<size_t>(w) * Kp_, static_cast<size_t>(Kp_) * sizeof(int));
  if (s != 0) {
    apply(s, r);
    release(s);
  }
  slot_[w] = make_slot(at, 0, kRow);
  forget_scratch(w);
}

void DeltaCounts::forget_scratch(int w) {
  for (int i = 0; i < kScratchRows; ++i)
    if (scratch_word_[i] == w) scratch_word_[i] = -1;
}

const int* DeltaCounts::scratch_row(int w, uint64_t s) {
  ++uses_;
  int victim = 0;
  for (int i = 0; i < kScratchRows; ++i) {
    if (scratch_word_[i] == w) {
      scratch_used_[i] = uses_;
      return scratch_.data() + static_cast<size_t>(i) * Kp_;
    }
    if (scratch_used_[i] < scratch_used_[victim]) victim = i;
  }
  int* r = scratch_.data() + static_cast<size_t>(victim) * Kp_;
  std::memcpy(r, base_ + static_cast<size_t>(w) * Kp_, static_cast<size_t>(Kp_) * sizeof(int));
  apply(s, r);
  scratch_word_[victim] = w;
  scratch_used_[victim] = uses_;
  return r;
}

bool DeltaCounts::add_changes(int w, int* acc) const {
  if (copied()) {
    const int* c = copy_.data() + static_cast<size_t>(w) * Kp_;
    const int* b = base_ + static_cast<size_t>(w) * Kp_;
    for (int k = 0; k < Kp_; ++k) acc[k] += c[k] - b[k];
    return true;
  }
  const uint64_t s = slot_[w];
  if (s == 0) return false;
  if (kind(s) == kRow) {
    const uint32_t* t = cells(s);
    const int* b = base_ + static_cast<size_t>(w) * Kp_;
    for (int k = 0; k < Kp_; ++k) acc[k] += static_cast<int>(t[k]) - b[k];
    return true;
  }
  apply(s, acc);
  return true;
}

size_t DeltaCounts::bytes() const {
  if (copied()) return copy_.size() * sizeof(int);
  return chunks_.size() * (size_t{1} << chunk_shift_) * sizeof(uint32_t);
}

double DeltaCounts::fixed_bytes(int K, int W) {
  return static_cast<double>(W) * sizeof(uint64_t) + 2.0 * K * sizeof(int) +
         static_cast<double>(kScratchRows) * kernel::padded_topics(K) * sizeof(int);
}

double DeltaCounts::expected_bytes(int K, int W, uint64_t terms) {
  // A term changes at most 6 counts, most of them in words whose changes
  // are sparse tables (4 bytes a cell, at least 3/8 full) or nibbles (an
  // eighth of a row, for at least a sixteenth of its topics changed). The
  // first sweep from random topics changes the most; on a planted corpus of
  // 47M terms at K 1000, W 200,000 it took 10 bytes a term on each of 15
  // threads (3.1M terms each), and 2.3 bytes a term on one thread holding
  // all 47M (a word's changes saturate at its nibbles): twice the first,
  // capped at half the table, six times what the one thread took (a view
  // passes it only if most words move more than a byte's range of terms
  // in or out of a topic in one sweep). Whole chunks on top.
  const double table = TopicCounts::table_bytes(K, W);
  return std::min(0.5 * table, 20.0 * static_cast<double>(terms)) + kernel::kHugePageBytes;
}

}  // namespace engine
