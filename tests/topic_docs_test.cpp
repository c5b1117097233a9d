// TopDocs, the top-n list of one topic that topics --docs keeps while the
// corpus streams by, against a full sort of every value.
#include "cli/topic_docs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

using btm_cli::TopDocs;

TEST(TopDocs, KeepsWhatAFullStableSortPutsFirst) {
  std::mt19937 rng(5);
  // Few distinct values, so that many documents tie.
  std::uniform_int_distribution<int> tenth(0, 6);
  for (size_t n : {size_t(1), size_t(4), size_t(37), size_t(500)}) {
    std::vector<double> p(300);
    for (double& v : p) v = tenth(rng) / 10.0;
    TopDocs top(n);
    for (size_t d = 0; d < p.size(); ++d)
      top.offer(p[d], static_cast<long long>(d),
                std::make_shared<const std::vector<int>>(std::vector<int>{static_cast<int>(d)}));
    std::vector<long long> all(p.size());
    for (size_t d = 0; d < p.size(); ++d) all[d] = static_cast<long long>(d);
    std::stable_sort(all.begin(), all.end(), [&](long long a, long long b) { return p[a] > p[b]; });
    all.resize(std::min(n, all.size()));
    std::vector<long long> kept;
    for (const auto& d : top.sorted()) {
      kept.push_back(d.doc);
      EXPECT_EQ(d.p, p[d.doc]);
      EXPECT_EQ(d.ids, std::vector<int>{static_cast<int>(d.doc)});
    }
    EXPECT_EQ(kept, all) << "n = " << n;
  }
}

}  // namespace
