// The binary form of p(w|z), k<K>.counts: the topic-word counts of the run,
// from which every value follows exactly (engine/count_model.h), little
// endian. A word's counts are stored sparse (its nonzero topics) or dense
// (all K), whichever is smaller. The layout (docs/formats.md):
//   "BTMCOUNT"  8 bytes
//   u32 version (kCountsFormatVersion), u32 K, u32 W, u32 0
//   f64 alpha, f64 beta, u64 nonzero counts of all words
//   K x (u32 pairs, u32 triples) of each topic
//   W word records, word 0 first: a varint h, then
//     h <= K: h (topic gap, count) varint pairs, topics ascending, the
//             first gap the topic itself, each later one the topics
//             skipped since the previous, counts >= 1;
//     h = K + 1: K varint counts, topic 0 first.
// Varints are LEB128: 7 bits a byte, low bits first, at most 5 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/status.h"
#include "engine/count_model.h"
#include "engine/topic_counts.h"
#include "kernel/topic_model.h"
#include "kernel/word_rows.h"
#include "store/model_meta.h"

namespace store {

constexpr int kCountsFormatVersion = 1;

// Writes the counts of `model` in the binary form.
void write_counts(const engine::CountModel& model, std::ostream& out);

// Decodes the bytes of a counts file (all `size` of them at `data`; `path`
// names it in messages) of the model that `meta` describes: every length,
// count and value is checked (K, W, alpha and beta as model.json has them,
// each word's topics and counts, the sum of each topic's counts against its
// pairs and triples, the total, the end) before the model is set.
//   `out`: p(w|z) as the text form would load it, value for value (p(z)
//          is the caller's, from k<K>.pz), and `pz` checked against the
//          counts the same way;
//   `counts`: when not null, the counts themselves.
base::Status decode_counts(const std::string& path, const unsigned char* data, size_t size,
                           const ModelMeta& meta, const std::vector<double>& pz, kernel::TopicModel& out,
                           engine::TopicCounts* counts);
// The same checks, with p(w|z) word-major, as inference reads it.
base::Status decode_counts_rows(const std::string& path, const unsigned char* data, size_t size,
                                const ModelMeta& meta, const std::vector<double>& pz,
                                kernel::WordRows& out);

// Each topic's top words and their p(w|z), best first (equal values: lower
// id first), as eval::top_words picks them from the loaded rows.
struct TopWordLists {
  std::vector<std::vector<int>> ids;
  std::vector<std::vector<double>> probs;
};
// The same checks, keeping only each topic's `top` words. `exact` is false
// in the one case this cannot tell without the whole rows (a topic whose
// `top`-th value is that of a count of 0); the caller then loads them.
base::Status decode_counts_top(const std::string& path, const unsigned char* data, size_t size,
                               const ModelMeta& meta, const std::vector<double>& pz, int top,
                               TopWordLists& out, bool& exact);

}  // namespace store
