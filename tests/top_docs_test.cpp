// TopDocs, the top-n list of one topic that topics --docs, the report and
// the API keep while the corpus streams by, against a full sort by the rule
// written out here: documents of at least min_words words first, then by
// descending p(z|d), then by lower number.
#include "eval/top_docs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using eval::DocOrder;
using eval::TopDocs;

TEST(TopDocs, KeepsWhatAFullStableSortPutsFirst) {
  std::mt19937 rng(5);
  // Few distinct values, so that many documents tie; lengths 0 to 5, so
  // that every floor splits them.
  std::uniform_int_distribution<int> tenth(0, 6), length(0, 5);
  for (long long min_words : {1LL, 3LL, 6LL})
    for (size_t n : {size_t(1), size_t(4), size_t(37), size_t(500)}) {
      std::vector<double> p(300);
      std::vector<long long> words(p.size());
      for (double& v : p) v = tenth(rng) / 10.0;
      for (long long& w : words) w = length(rng);
      p[7] = std::nan("");  // never listed, as a document without a word
      TopDocs<int> top(n, DocOrder(min_words));
      for (size_t d = 0; d < p.size(); ++d)
        top.offer({p[d], static_cast<long long>(d), words[d]}, static_cast<int>(d) * 10);
      std::vector<long long> all;
      for (size_t d = 0; d < p.size(); ++d)
        if (words[d] > 0 && std::isfinite(p[d])) all.push_back(static_cast<long long>(d));
      std::stable_sort(all.begin(), all.end(), [&](long long a, long long b) { return p[a] > p[b]; });
      std::stable_partition(all.begin(), all.end(), [&](long long d) { return words[d] >= min_words; });
      all.resize(std::min(n, all.size()));
      std::vector<long long> kept;
      for (const auto& e : top.sorted()) {
        kept.push_back(e.key.doc);
        EXPECT_EQ(e.key.p, p[e.key.doc]);
        EXPECT_EQ(e.key.words, words[e.key.doc]);
        EXPECT_EQ(e.payload, static_cast<int>(e.key.doc) * 10);
      }
      EXPECT_EQ(kept, all) << "n = " << n << ", min words " << min_words;
    }
}

TEST(TopDocs, ALongDocumentDisplacesAShortOneOfHigherValue) {
  TopDocs<> top(2, DocOrder(3));
  top.offer({0.99, 0, 1});
  top.offer({0.98, 1, 2});
  EXPECT_TRUE(top.wants(0.10, 3));
  EXPECT_FALSE(top.wants(0.97, 2));
  top.offer({0.10, 2, 3});
  std::vector<long long> kept;
  for (const auto& e : top.sorted()) kept.push_back(e.key.doc);
  EXPECT_EQ(kept, (std::vector<long long>{2, 0}));
}

}  // namespace
