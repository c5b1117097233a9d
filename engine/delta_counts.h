// DeltaCounts: one sweep thread's view of the counts during a parallel
// sweep: the sweep's snapshot (the trainer's counts, unchanged until the
// sweep ends) plus only what this thread changed. Every value it gives is
// the snapshot's count plus the thread's own changes, exactly as a full
// copy of the counts changed in place would give it, but its memory grows
// with the cells the thread changes, not with the K x W table.
//
// Per topic, the pairs n2 and triples n3 are held whole (K each). Per word,
// a slot says where its changes are:
//   none    the word's counts are the snapshot's;
//   sparse  a small open-addressing table of (topic, change) cells, each 32
//           bits: topic + 1 in the high 24, the change as a signed byte in
//           the low 8 (0: an empty cell). A word's table starts at 4 cells
//           and doubles when it is three-quarters full; reading a count
//           probes it (one cache line for a table of up to 16 cells) and
//           adds the snapshot's count;
//   nibbles a change per topic in 4 bits, -8 to 7 (Kp / 2 bytes: an
//           eighth of a row), once the word's table would exceed that. A
//           sweep from random topics leaves most of a frequent word's
//           changes at -1 or +1, so this is where most of a view's memory
//           goes, and half a byte a topic halves it against bytes;
//   bytes   a change per topic as a signed byte (Kp bytes), once a change
//           of a word in nibbles (or of a full table whose changes do not
//           all fit a nibble) leaves the nibble's range;
//   row     the word's whole row (Kp counts: the snapshot's plus the
//           changes), once a change leaves the byte's range; with at most
//           kRowTopics (padded) topics at the word's first change, where a
//           row costs little and is read in one step.
// A small table of few topics is instead copied whole (copies()), as the
// cheapest layout to read where the copies of all threads cost little.
// The cells of all tables and rows come from chunks of 2 MiB or more (on
// huge pages where the system offers them) kept from sweep to sweep; the
// cells of a table that grew are reused by tables of the same size.
//
// row(w) gives a whole row, for the exact sampler's vector loops: the
// snapshot's own row for an unchanged word, the word's row or copy, or for
// a word of a table or bytes the snapshot's row with its changes applied,
// made in one of a few scratch rows that add() keeps in step (a document's
// terms share their words, so most calls find their row made). A pointer
// from row() stays valid until the next add() or until kScratchRows other
// words' rows were made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/topic_counts.h"
#include "kernel/huge_pages.h"

namespace engine {

class DeltaCounts {
 public:
  // A view of `snapshot`, which must outlive it, with no changes yet; with
  // `copy` a whole copy of it (copies() says when that pays).
  DeltaCounts(const TopicCounts& snapshot, bool copy);

  // Whether the views of K topics and W words are best whole copies: rows
  // of at most kRowTopics (padded) in a table of at most kCopyBytes. Then
  // every count is one read, as in the trainer's own table, and the copies
  // of all threads together stay small.
  static bool copies(int K, int W);

  std::vector<int> n2, n3;

  // Drops every change: the word counts are the snapshot's again (whose
  // values may have changed since); n2 and n3 are the caller's to set.
  // Keeps the chunks for the next sweep.
  void reset();

  // Word w's counts, valid until the next add(): count(k), and prefetch(k)
  // to bring into the cache what count(k) reads.
  class View {
   public:
    View() = default;
    int count(int k) const {
      if (kind_ == 0) return base_[k];
      if (kind_ == kNibbles) return base_[k] + nibble(cells_, k);
      if (kind_ == kBytes) return base_[k] + reinterpret_cast<const int8_t*>(cells_)[k];
      if (kind_ == kRow) return static_cast<int>(cells_[k]);
      return base_[k] + change(cells_, kind_, k);
    }
    void prefetch(int k) const {
      if (kind_ == kRow) {
        __builtin_prefetch(cells_ + k);
        return;
      }
      __builtin_prefetch(base_ + k);
      if (kind_ == kNibbles) __builtin_prefetch(reinterpret_cast<const uint8_t*>(cells_) + k / 2);
      else if (kind_ == kBytes) __builtin_prefetch(reinterpret_cast<const int8_t*>(cells_) + k);
      else if (kind_ != 0) __builtin_prefetch(cells_ + probe_start(kind_, k));
    }

   private:
    friend class DeltaCounts;
    View(const int* base, const uint32_t* cells, uint32_t kind) : base_(base), cells_(cells), kind_(kind) {}
    const int* base_ = nullptr;
    const uint32_t* cells_ = nullptr;
    uint32_t kind_ = 0;
  };
  View view(int w) const {
    if (copied()) {
      const int* r = copy_.data() + static_cast<size_t>(w) * Kp_;
      return View(r, reinterpret_cast<const uint32_t*>(r), kRow);
    }
    const uint64_t s = slot_[w];
    return View(base_ + static_cast<size_t>(w) * Kp_, s == 0 ? nullptr : cells(s),
                static_cast<uint32_t>(kind(s)));
  }
  int count(int w, int k) const { return view(w).count(k); }
  // Brings into the cache what view(w) reads.
  void prefetch_word(int w) const {
    if (!copied()) __builtin_prefetch(slot_.data() + w);
  }

  const int* row(int w) {
    if (copied()) return copy_.data() + static_cast<size_t>(w) * Kp_;
    const uint64_t s = slot_[w];
    if (s == 0) return base_ + static_cast<size_t>(w) * Kp_;
    if (kind(s) == kRow) return reinterpret_cast<const int*>(cells(s));
    return scratch_row(w, s);
  }

  void add(int a, int b, int c, int k, int d) {
    add_cell(a, k, d);
    add_cell(b, k, d);
    if (c >= 0) {
      add_cell(c, k, d);
      n3[k] += d;
    } else {
      n2[k] += d;
    }
  }

  // Adds d to word w's count in topic k alone.
  void add_word(int w, int k, int d) { add_cell(w, k, d); }

  // Adds word w's changes to acc (Kp values); false, leaving acc as it is,
  // when the word has none. For the merge at the end of a sweep, while the
  // snapshot still holds the counts the sweep started from.
  bool add_changes(int w, int* acc) const;

  // The bytes this view holds beyond its fixed part (the chunks).
  size_t bytes() const;
  // The bytes of the fixed part for K topics and W words.
  static double fixed_bytes(int K, int W);
  // About the bytes the changes of a sweep of `terms` terms take (bytes()),
  // for K topics and W words, with a margin.
  static double expected_bytes(int K, int W, uint64_t terms);

  static constexpr int kScratchRows = 8;
  // With at most this many topics (padded), a row is small enough that a
  // changed word takes one at once: fewer steps per count than a table.
  static constexpr int kRowTopics = 64;
  static constexpr double kCopyBytes = 64.0 * (1 << 20);
  bool copied() const { return !copy_.empty(); }

 private:
  // A slot: the first cell's offset in the high 40 bits, the number of used
  // cells of a sparse table in the next 16, and in the low 8 the log2 of a
  // sparse table's size (0: no changes), kNibbles, kBytes or kRow.
  static constexpr uint64_t kNibbles = 0xFD, kBytes = 0xFE, kRow = 0xFF;
  // Topic k's change in an array of nibbles, two to a byte (low first).
  static int nibble(const uint32_t* cells, int k) {
    const int v = (reinterpret_cast<const uint8_t*>(cells)[k >> 1] >> ((k & 1) * 4)) & 0xF;
    return (v ^ 8) - 8;
  }
  static void set_nibble(uint32_t* cells, int k, int v) {
    uint8_t& b = reinterpret_cast<uint8_t*>(cells)[k >> 1];
    const int shift = (k & 1) * 4;
    b = static_cast<uint8_t>((b & ~(0xF << shift)) | ((v & 0xF) << shift));
  }
  static uint64_t kind(uint64_t s) { return s & 0xFF; }
  static uint32_t used(uint64_t s) { return static_cast<uint32_t>(s >> 8) & 0xFFFF; }
  static uint64_t offset(uint64_t s) { return s >> 24; }
  static uint64_t make_slot(uint64_t offset, uint32_t used, uint64_t kind) {
    return offset << 24 | static_cast<uint64_t>(used) << 8 | kind;
  }
  uint32_t* cells(uint64_t s) const {
    return chunks_[offset(s) >> chunk_shift_] + (offset(s) & chunk_mask_);
  }
  static uint32_t probe_start(uint64_t lg, int k) {
    return (static_cast<uint32_t>(k) * 0x9E3779B1u) >> (32 - lg);
  }
  // Topic k's change in a sparse table of 2^lg cells.
  static int change(const uint32_t* t, uint64_t lg, int k) {
    const uint32_t mask = (1u << lg) - 1, key = static_cast<uint32_t>(k + 1);
    for (uint32_t i = probe_start(lg, k);; i = (i + 1) & mask) {
      const uint32_t e = t[i];
      if (e == 0) return 0;
      if (e >> 8 == key) return static_cast<int8_t>(e & 0xFF);
    }
  }

  void add_cell(int w, int k, int d) {
    if (copied()) {
      copy_[static_cast<size_t>(w) * Kp_ + k] += d;
      return;
    }
    const uint64_t s = slot_[w];
    if (kind(s) == kRow && uses_ == 0) cells(s)[k] += static_cast<uint32_t>(d);
    else change_cell(w, k, d);
  }
  void change_cell(int w, int k, int d);
  // Word w's row made in a scratch row, for slot s of a sparse table or bytes.
  const int* scratch_row(int w, uint64_t s);
  // A sparse table twice the size of slot s's, with its cells; the old
  // cells are kept for reuse.
  uint64_t grow(uint64_t s);
  // Word w's changes as nibbles (or as bytes when one of them does not fit
  // a nibble), as bytes, or as a row.
  void to_nibbles(int w);
  void to_bytes(int w);
  void to_row(int w);
  // Adds word w's changes (of slot s) to the Kp values r.
  void apply(uint64_t s, int* r) const;
  // The cells of a table of 2^lg cells, or of kNibbles, kBytes or kRow.
  uint64_t cells_of(uint64_t lg) const;
  // Cells for a table of 2^lg cells (or of kNibbles, kBytes or kRow), zeroed.
  uint64_t allocate(uint64_t lg);
  // Hands the cells of slot s back for reuse by a table of its kind.
  void release(uint64_t s) { free_[kind(s)].push_back(offset(s)); }
  void forget_scratch(int w);

  const int* base_;
  int K_, W_, Kp_;
  uint64_t max_lg_;  // the largest sparse table: 2^max_lg_ cells, at most Kp / 4
  std::vector<uint64_t> slot_;
  int chunk_shift_;
  uint64_t chunk_mask_;
  std::vector<kernel::HugePageVector<uint32_t>> chunk_store_;
  std::vector<uint32_t*> chunks_;
  uint64_t next_ = 0;                        // the first free cell
  std::vector<std::vector<uint64_t>> free_;  // by kind: offsets of cells a word left
  // Scratch rows of sparse words: their words (-1: unused), last use, cells.
  int scratch_word_[kScratchRows];
  uint64_t scratch_used_[kScratchRows];
  uint64_t uses_ = 0;
  std::vector<int> scratch_;
  kernel::HugePageVector<int> copy_;  // a copy of the snapshot, for small tables
};

}  // namespace engine
