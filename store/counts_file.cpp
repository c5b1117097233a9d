/*
 * Writes a model's topic-word counts as compact bytes and turns such bytes back into
 * probabilities. Writing picks the shorter of two encodings for each word. Reading goes through
 * one template, decode, which walks the bytes once, checks them and hands each nonzero count to a
 * sink; the three sinks build topic-major values, word-major rows or short lists of best words.
 * The values come from TextValues, which needs the topic totals stored ahead of the words. Sinks
 * receive counts before the closing checks have run, so the public functions set `out` only after
 * decode succeeds.
 */
#include "store/counts_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "kernel/num_text.h"
#include "kernel/term_weights.h"

namespace store {

namespace {

const char kMagic[8] = {'B', 'T', 'M', 'C', 'O', 'U', 'N', 'T'};
// 8 bytes of magic, four u32 (16), two f64 (16) and one u64 (8) make 48; decode uses the same sum
// to find the table of topics.
const size_t kHeaderBytes = 48;

// Shifting out the bytes gives little endian on any host, which copying the integer's memory would
// not.
void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void put_u64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
// The bits are stored unchanged, so decode can compare alpha and beta with model.json exactly
// instead of within a tolerance.
void put_f64(std::string& out, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  put_u64(out, bits);
}
// Low seven bits first, with the top bit set on each byte but the last: 300 becomes 0xAC 0x02.
void put_varint(std::string& out, uint32_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>(0x80 | (v & 0x7F)));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}
// Must agree with put_varint, since write_counts chooses an encoding by these lengths: 127 takes 1
// byte, 128 takes 2.
int varint_bytes(uint32_t v) {
  return v < (1u << 7) ? 1 : v < (1u << 14) ? 2 : v < (1u << 21) ? 3 : v < (1u << 28) ? 4 : 5;
}

// The casts come before the shifts because a byte promotes to signed int, where a shift by 24
// could reach the sign bit.
uint32_t get_u32(const unsigned char* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint64_t get_u64(const unsigned char* p) {
  return get_u32(p) | static_cast<uint64_t>(get_u32(p + 4)) << 32;
}
double get_f64(const unsigned char* p) {
  const uint64_t bits = get_u64(p);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::string text(double v) {
  std::string s;
  num_text::append_double(s, v);
  return s;
}

}  // namespace

void write_counts(const engine::CountModel& model, std::ostream& out) {
  const int K = model.K(), W = model.W();
  const engine::TopicCounts& c = model.counts();
  // A separate pass, because the number of nonzero counts stands in the header, ahead of the
  // words.
  uint64_t cells = 0;
  for (int w = 0; w < W; ++w)
    for (int k = 0; k < K; ++k) cells += c.row(w)[k] != 0;
  std::string buf(kMagic, sizeof kMagic);
  put_u32(buf, kCountsFormatVersion);
  put_u32(buf, static_cast<uint32_t>(K));
  put_u32(buf, static_cast<uint32_t>(W));
  put_u32(buf, 0);
  put_f64(buf, model.alpha());
  put_f64(buf, model.beta());
  put_u64(buf, cells);
  // The topics' totals precede the words so that a reader has each topic's denominator before it
  // meets the first count.
  for (int k = 0; k < K; ++k) {
    put_u32(buf, static_cast<uint32_t>(c.n2[k]));
    put_u32(buf, static_cast<uint32_t>(c.n3[k]));
  }
  for (int w = 0; w < W && out; ++w) {
    const int* row = c.row(w);
    // Both lengths are worked out before a byte is written. The dense one starts with its marker K
    // + 1; the sparse one gets its leading number after the loop, when `nonzero` is known.
    size_t sparse = 0, dense = varint_bytes(static_cast<uint32_t>(K) + 1);
    uint32_t nonzero = 0;
    int prev = -1;
    for (int k = 0; k < K; ++k) {
      const uint32_t n = static_cast<uint32_t>(row[k]);
      dense += varint_bytes(n);
      if (n == 0) continue;
      // The gap counts the topics skipped since the last nonzero one. With prev starting at -1,
      // topics 2 and 5 give gaps 2 and 2.
      sparse += varint_bytes(static_cast<uint32_t>(k - prev - 1)) + varint_bytes(n);
      prev = k;
      ++nonzero;
    }
    sparse += varint_bytes(nonzero);
    // For K = 3 and counts 5, 0, 1 the sparse form takes 5 bytes (number, two gaps, two counts)
    // and the dense one 4, so dense is written. A tie goes to sparse.
    if (sparse <= dense) {
      put_varint(buf, nonzero);
      prev = -1;
      for (int k = 0; k < K; ++k) {
        if (row[k] == 0) continue;
        put_varint(buf, static_cast<uint32_t>(k - prev - 1));
        put_varint(buf, static_cast<uint32_t>(row[k]));
        prev = k;
      }
    } else {
      put_varint(buf, static_cast<uint32_t>(K) + 1);
      for (int k = 0; k < K; ++k) put_varint(buf, static_cast<uint32_t>(row[k]));
    }
    // Flushed at about 1 MiB, so memory stays bounded for a large vocabulary. The write after the
    // loop sends what is left, and a failure shows only in the state of `out`.
    if (buf.size() >= (1u << 20)) {
      out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
      buf.clear();
    }
  }
  out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
}

namespace {

// p(w|z) for each count as the text file's reader gets it: the value
// written as text and read back. Counts below kCached are looked up once
// per topic (most counts are small), larger ones computed each time.
class TextValues {
 public:
  // At 8 bytes a value, the cache takes 2 KiB for each topic.
  static constexpr uint32_t kCached = 256;

  // Keeps a reference to `denom`, not a copy, so the vector must outlive this object; in decode
  // both are locals, the vector declared first.
  TextValues(const std::vector<double>& denom, double beta)
      : denom_(denom), beta_(beta), cache_(denom.size() * kCached, 0.0) {}

  double get(size_t k, uint32_t n) {
    if (n >= kCached) return num_text::read_back((n + beta_) / denom_[k]);
    double& v = cache_[k * kCached + n];
    if (v == 0) v = num_text::read_back((n + beta_) / denom_[k]);
    return v;
  }

 private:
  const std::vector<double>& denom_;
  double beta_;
  std::vector<double> cache_;  // 0: not yet computed (every value is > 0)
};

// Reads the bytes front to back; every read is checked against the end.
class Cursor {
 public:
  Cursor(const unsigned char* data, size_t size) : p_(data), begin_(data), end_(data + size) {}

  size_t offset() const { return static_cast<size_t>(p_ - begin_); }
  bool at_end() const { return p_ == end_; }
  bool has(size_t n) const { return static_cast<size_t>(end_ - p_) >= n; }
  // Does not check the end itself: the caller must have asked has() for at least `n` bytes, as
  // decode does once for the header and once for the topics.
  const unsigned char* take(size_t n) {
    const unsigned char* p = p_;
    p_ += n;
    return p;
  }
  // False at the end of the bytes or for more than 32 bits.
  bool varint(uint32_t& v) {
    uint32_t r = 0;
    for (int i = 0; i < 5; ++i) {
      if (p_ == end_) return false;
      const uint32_t b = *p_++;
      // Four bytes have given 28 bits, so the fifth may add only 4. A larger one would lose bits
      // in the shift or announce a sixth byte.
      if (i == 4 && b > 0x0F) return false;
      r |= (b & 0x7F) << (7 * i);
      if (b < 0x80) {
        v = r;
        return true;
      }
    }
    return false;
  }

 private:
  const unsigned char* p_;
  const unsigned char* begin_;
  const unsigned char* end_;
};

}  // namespace

namespace {

// Decodes and checks the whole file, handing its parts to `sink`:
//   sink.begin(values)            after the header, before the words;
//   sink.add(w, k, n, values)     each nonzero count n of word w in topic k,
//                                 words ascending, topics ascending within a word;
//   sink.end(n2, n3)              after every check passed.
template <class Sink>
base::Status decode(const std::string& path, const unsigned char* data, size_t size, const ModelMeta& meta,
                    const std::vector<double>& pz, Sink& sink) {
  auto fail = [&](size_t offset, const std::string& why) {
    return base::Status::data(path + ": at byte " + std::to_string(offset) + ": " + why);
  };
  const size_t K = static_cast<size_t>(meta.topics), W = static_cast<size_t>(meta.vocab_size);
  Cursor in(data, size);
  // The length is tested first, so memcmp and the header reads below stay within the data.
  if (!in.has(kHeaderBytes) || std::memcmp(data, kMagic, sizeof kMagic) != 0)
    return fail(0, "not a counts file of btm-cli (it does not start with \"BTMCOUNT\" and a header)");
  in.take(sizeof kMagic);
  const uint32_t version = get_u32(in.take(4));
  if (version != static_cast<uint32_t>(meta.counts_format))
    return fail(8, "a counts file of version " + std::to_string(version) + ", model.json records version " +
                       std::to_string(meta.counts_format));
  const uint32_t k_file = get_u32(in.take(4)), w_file = get_u32(in.take(4)), zero = get_u32(in.take(4));
  if (k_file != K)
    return fail(12, "holds " + std::to_string(k_file) + " topics, model.json " + std::to_string(K));
  if (w_file != W)
    return fail(16, "holds " + std::to_string(w_file) + " words, model.json " + std::to_string(W));
  if (zero != 0) return fail(20, "the reserved field is not 0");
  const double alpha = get_f64(in.take(8)), beta = get_f64(in.take(8));
  // Compared exactly, as the file holds the bits of the double. A NaN in the file is refused too,
  // because it differs from everything.
  if (alpha != meta.alpha)
    return fail(24, "alpha is " + text(alpha) + ", model.json records " + text(meta.alpha));
  if (beta != meta.model_beta())
    return fail(32, "beta is " + text(beta) + ", model.json records " + text(meta.model_beta()));
  if (!std::isfinite(static_cast<double>(W) * beta))
    return fail(32, "beta is too large for " + std::to_string(W) + " words");
  const uint64_t cells = get_u64(in.take(8));
  if (cells > static_cast<uint64_t>(K) * W)
    return fail(40, "records " + std::to_string(cells) + " nonzero counts, more than K x W");
  // Tested before the vectors are sized, so the topics' table is known to fit in the file before
  // memory is taken for it.
  if (!in.has(8 * K)) return fail(in.offset(), "the file ends within the counts of the topics");
  std::vector<int> n2(K), n3(K);
  std::vector<double> denom(K);
  for (size_t k = 0; k < K; ++k) {
    const size_t at = in.offset();
    // Held in 64 bits so that the sum below cannot wrap. A pair has two words and a triple three:
    // 10 pairs and 4 triples make 32. Keeping that sum within INT_MAX also makes the casts to int
    // exact.
    const uint64_t a = get_u32(in.take(4)), b = get_u32(in.take(4));
    if (2 * a + 3 * b > static_cast<uint64_t>(INT_MAX))
      return fail(at, "topic " + std::to_string(k) + " has " + std::to_string(a) + " pairs and " +
                          std::to_string(b) + " triples, more words than a count can hold");
    n2[k] = static_cast<int>(a);
    n3[k] = static_cast<int>(b);
    denom[k] = engine::CountModel::denominator(static_cast<int>(2 * a + 3 * b), static_cast<int>(W), beta);
  }
  // p(z) follows from the topics' counts: the p(z) file must be its text.
  const std::vector<double> prior = engine::CountModel::prior(n2, n3, alpha);
  // The p(z) values come from text, so the computed ones are passed through text before an exact
  // comparison. The second bound keeps the index inside a shorter `pz`.
  for (size_t k = 0; k < K && k < pz.size(); ++k)
    if (num_text::read_back(prior[k]) != pz[k])
      return base::Status::data(path + ": p(z) of topic " + std::to_string(k) +
                                " follows from the counts as " + text(prior[k]) + ", the p(z) file holds " +
                                text(pz[k]) + "; the files do not belong together");

  TextValues values(denom, beta);
  sink.begin(values);
  std::vector<uint64_t> sums(K, 0);
  uint64_t nonzero = 0;
  for (size_t w = 0; w < W; ++w) {
    const size_t at = in.offset();
    uint32_t h = 0;
    if (!in.varint(h))
      return fail(at, "word " + std::to_string(w) + ": the file ends or a number is damaged");
    // K + 1 is the dense marker and the largest value allowed; up to K the number says how many
    // sparse entries follow.
    if (h > K + 1)
      return fail(at, "word " + std::to_string(w) + " records " + std::to_string(h) +
                          " topics, more than " + std::to_string(K));
    const bool dense = h == K + 1;
    const size_t entries = dense ? K : h;
    size_t k = 0;
    for (size_t i = 0; i < entries; ++i) {
      const size_t at_entry = in.offset();
      uint32_t gap = 0, n = 0;
      if (!dense && !in.varint(gap))
        return fail(at_entry, "word " + std::to_string(w) + ": the file ends or a number is damaged");
      if (!dense) {
        // Reverses the writer's gaps: 2 and 2 give topic 2, then 2 + 1 + 2 = 5. Each later entry
        // starts past the previous topic, so a topic cannot appear twice within a word.
        k = (i == 0 ? 0 : k + 1) + gap;
        if (k >= K)
          return fail(at_entry, "word " + std::to_string(w) + ": a topic beyond the last (K " +
                                    std::to_string(K) + ")");
      } else {
        k = i;
      }
      if (!in.varint(n))
        return fail(in.offset(), "word " + std::to_string(w) + ": the file ends or a number is damaged");
      // The writer lists only nonzero topics in a sparse record, so a 0 there means damage; in a
      // dense record it is ordinary and is skipped below.
      if (n == 0 && !dense) return fail(at_entry, "word " + std::to_string(w) + ": a listed count is 0");
      if (n > static_cast<uint32_t>(INT_MAX))
        return fail(at_entry, "word " + std::to_string(w) + ": a count beyond " + std::to_string(INT_MAX));
      if (n == 0) continue;
      // Summed in 64 bits, as many counts that each fit an int can together exceed one.
      sums[k] += n;
      ++nonzero;
      sink.add(w, k, n, values);
    }
  }
  if (!in.at_end()) return fail(in.offset(), "bytes after the last word");
  // Reported at byte 40, where the header keeps the total.
  if (nonzero != cells)
    return fail(40, "records " + std::to_string(cells) + " nonzero counts, the words hold " +
                        std::to_string(nonzero));
  for (size_t k = 0; k < K; ++k) {
    const uint64_t words = 2 * static_cast<uint64_t>(n2[k]) + 3 * static_cast<uint64_t>(n3[k]);
    // Each word of a topic's pairs and triples is counted once, so its counts must add up to 2 x
    // pairs + 3 x triples. The offset names the topic's entry in the table: topic 3 is at 48 + 24
    // = 72.
    if (sums[k] != words)
      return fail(kHeaderBytes + 8 * k, "topic " + std::to_string(k) + "'s words count " +
                                            std::to_string(sums[k]) + ", its " + std::to_string(n2[k]) +
                                            " pairs and " + std::to_string(n3[k]) + " triples make " +
                                            std::to_string(words));
  }
  sink.end(n2, n3);
  return base::Status::ok();
}

// p(w|z) topic-major (TopicModel), and the counts when asked for.
struct DenseSink {
  size_t K, W;
  kernel::TopicModel& out;
  engine::TopicCounts* counts;

  void begin(TextValues& values) {
    out.pw_z.resize(K * W);
    // Every cell starts with its topic's value for a count of 0, because add is called for nonzero
    // counts only and overwrites just those cells.
    for (size_t k = 0; k < K; ++k) std::fill_n(out.pw_z.data() + k * W, W, values.get(k, 0));
    if (counts) counts->clear();
  }
  void add(size_t w, size_t k, uint32_t n, TextValues& values) {
    out.pw_z[k * W + w] = values.get(k, n);
    if (counts) counts->row(static_cast<int>(w))[k] = static_cast<int>(n);
  }
  void end(const std::vector<int>& n2, const std::vector<int>& n3) {
    if (!counts) return;
    counts->n2 = n2;
    counts->n3 = n3;
  }
};

// p(w|z) word-major (kernel::WordRows): written front to back as the
// words come.
struct RowsSink {
  size_t K, W;
  kernel::WordRows& out;
  std::vector<double> zero;  // each topic's value of a count of 0
  size_t filled = 0;         // words whose rows hold their zero values

  // Fills each row once, in word order, and copies K values into a row of Kp, leaving the padding
  // alone.
  void fill_to(size_t w) {
    const size_t Kp = static_cast<size_t>(out.Kp);
    for (; filled < w; ++filled) std::copy(zero.begin(), zero.end(), out.pw.data() + filled * Kp);
  }
  void begin(TextValues& values) {
    out.pw.resize(W * static_cast<size_t>(out.Kp));
    zero.resize(K);
    for (size_t k = 0; k < K; ++k) zero[k] = values.get(k, 0);
  }
  void add(size_t w, size_t k, uint32_t n, TextValues& values) {
    // The row must hold its zero values before the count's value goes in, or the fill would erase
    // it. If the first nonzero count belongs to word 3, rows 0 to 3 are filled here.
    fill_to(w + 1);
    out.pw[w * static_cast<size_t>(out.Kp) + k] = values.get(k, n);
  }
  // Words after the last nonzero count never reached add, so their rows are filled now.
  void end(const std::vector<int>&, const std::vector<int>&) { fill_to(W); }
};

// Each topic's `top` words of the largest p(w|z), equal values by lower
// id, as eval::top_ids orders a row, without the rows: a heap per topic of
// its best nonzero counts. A count no larger than the worst kept one of its
// topic cannot displace it (its value is no larger, its id is larger), so
// most counts are passed over without computing their value.
struct TopSink {
  struct Entry {
    double p;
    int w;
    // Kept beside the value so that add can compare counts without computing a probability.
    uint32_t n;
  };
  size_t K, W, top;
  std::vector<std::vector<Entry>> heaps;  // worst kept entry at the front
  std::vector<double> zero;

  // Used as the heap's "less than", this puts the worst entry at the front, the one to replace. Of
  // 0.2 for word 4 and 0.2 for word 9, word 9 is the worse.
  static bool better(const Entry& a, const Entry& b) { return a.p != b.p ? a.p > b.p : a.w < b.w; }

  void begin(TextValues& values) {
    heaps.assign(K, {});
    zero.resize(K);
    for (size_t k = 0; k < K; ++k) zero[k] = values.get(k, 0);
  }
  void add(size_t w, size_t k, uint32_t n, TextValues& values) {
    std::vector<Entry>& h = heaps[k];
    if (h.size() == top && n <= h.front().n) return;
    const Entry e{values.get(k, n), static_cast<int>(w), n};
    if (h.size() < top) {
      h.push_back(e);
      std::push_heap(h.begin(), h.end(), better);
    } else if (better(e, h.front())) {
      // pop_heap moves the worst entry to the back, where the new one overwrites it; push_heap
      // then restores the order, so the size does not change.
      std::pop_heap(h.begin(), h.end(), better);
      h.back() = e;
      std::push_heap(h.begin(), h.end(), better);
    }
  }
  void end(const std::vector<int>&, const std::vector<int>&) {}

  // The words of topic k, best first. A topic with fewer than `top`
  // nonzero counts kept all of them; words of count 0 (the lowest value)
  // then follow by id, and order with any kept word of the same value.
  std::vector<Entry> words(size_t k) const {
    std::vector<Entry> list = heaps[k];
    if (list.size() < top) {
      std::vector<int> kept;
      for (const Entry& e : list) kept.push_back(e.w);
      // A heap is not ordered by id, and binary_search below needs ascending ids.
      std::sort(kept.begin(), kept.end());
      // Cannot go below zero: a topic sees each word at most once, so it keeps no more than W
      // entries. With top 10, W 6 and 4 kept, 2 are wanted.
      const size_t want = std::min(top, W) - list.size();
      size_t added = 0;
      for (size_t w = 0; w < W && added < want; ++w)
        if (!std::binary_search(kept.begin(), kept.end(), static_cast<int>(w))) {
          list.push_back({zero[k], static_cast<int>(w), 0});
          ++added;
        }
    }
    // Needed even for a full heap, which guarantees only its front.
    std::sort(list.begin(), list.end(), better);
    list.resize(std::min(list.size(), std::min(top, W)));
    return list;
  }
  // False when a full heap's worst value is that of a count of 0: words of
  // count 0 with lower ids would then tie with it and come first.
  bool exact() const {
    // Compares values, not counts, because a small nonzero count can come out equal to zero's
    // value once written as text.
    for (size_t k = 0; k < K; ++k)
      if (heaps[k].size() == top && heaps[k].front().p == zero[k]) return false;
    return true;
  }
};

}  // namespace

base::Status decode_counts(const std::string& path, const unsigned char* data, size_t size,
                           const ModelMeta& meta, const std::vector<double>& pz, kernel::TopicModel& out,
                           engine::TopicCounts* counts) {
  kernel::TopicModel m;
  m.K = meta.topics;
  m.W = meta.vocab_size;
  m.pz = pz;
  DenseSink sink{static_cast<size_t>(m.K), static_cast<size_t>(m.W), m, counts};
  base::Status st = decode(path, data, size, meta, pz, sink);
  if (st.is_ok()) out = std::move(m);
  return st;
}

base::Status decode_counts_rows(const std::string& path, const unsigned char* data, size_t size,
                                const ModelMeta& meta, const std::vector<double>& pz,
                                kernel::WordRows& out) {
  kernel::WordRows rows;
  rows.K = meta.topics;
  rows.W = meta.vocab_size;
  // Set before decode runs, since the sink sizes and indexes the rows by Kp.
  rows.Kp = kernel::padded_topics(rows.K);
  rows.pz = pz;
  RowsSink sink{static_cast<size_t>(rows.K), static_cast<size_t>(rows.W), rows, {}, 0};
  base::Status st = decode(path, data, size, meta, pz, sink);
  if (st.is_ok()) out = std::move(rows);
  return st;
}

base::Status decode_counts_top(const std::string& path, const unsigned char* data, size_t size,
                               const ModelMeta& meta, const std::vector<double>& pz, int top,
                               TopWordLists& out, bool& exact) {
  TopSink sink{static_cast<size_t>(meta.topics),
               static_cast<size_t>(meta.vocab_size),
               static_cast<size_t>(std::max(top, 0)),
               {},
               {}};
  base::Status st = decode(path, data, size, meta, pz, sink);
  if (!st.is_ok()) return st;
  // Asked only after a successful decode, when the heaps have seen every word.
  exact = sink.exact();
  out.ids.assign(sink.K, {});
  out.probs.assign(sink.K, {});
  for (size_t k = 0; k < sink.K; ++k)
    for (const TopSink::Entry& e : sink.words(k)) {
      out.ids[k].push_back(e.w);
      out.probs[k].push_back(e.p);
    }
  return base::Status::ok();
}

}  // namespace store
