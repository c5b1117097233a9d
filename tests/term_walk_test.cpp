#include "kernel/term_walk.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "src/doc.h"

namespace {

using Term = std::tuple<int, int, int>;

std::vector<Term> shared_terms(const std::vector<int>& ws, int win) {
  std::vector<Term> out;
  kernel::for_each_term(ws.data(), static_cast<int>(ws.size()), win,
                        [&](int a, int b, int c) { out.emplace_back(a, b, c); });
  return out;
}

std::vector<Term> doc_terms(const std::vector<int>& ws, int win) {
  std::string line;
  for (int w : ws) line += std::to_string(w) + " ";
  std::vector<Biterm> bs;
  Doc(line).gen_biterms(bs, win);
  std::vector<Term> out;
  for (const Biterm& b : bs) out.emplace_back(b.get_wi(), b.get_wj(), b.get_wz());
  return out;
}

// The specified term generation of a document and the shared walk of the
// trainer, the inference kernel and the likelihood are one sequence: the
// same terms, each with its ids in ascending order, in the same order.
TEST(TermWalk, SameTermsAsTheDocumentsGeneration) {
  std::mt19937 gen(5);
  for (int trial = 0; trial < 400; ++trial) {
    const int n = static_cast<int>(gen() % 26);
    const int win = 1 + static_cast<int>(gen() % 20);
    std::vector<int> ws(n);
    for (int& w : ws) w = static_cast<int>(gen() % 12);  // small: many repeated ids
    SCOPED_TRACE("trial " + std::to_string(trial) + ", n " + std::to_string(n) + ", window " +
                 std::to_string(win));
    ASSERT_EQ(shared_terms(ws, win), doc_terms(ws, win));
  }
}

// The window walk hands over the ids as they stand, in document order.
TEST(TermWalk, WindowOrderWithIdsAsTheyStand) {
  const std::vector<int> ws = {9, 3, 7, 1};
  std::vector<Term> seen;
  kernel::for_each_window_term(
      ws.data(), 4, 2, [&](int a, int b) { seen.emplace_back(a, b, -1); },
      [&](int a, int b, int c) { seen.emplace_back(a, b, c); });
  const std::vector<Term> want = {{9, 3, -1}, {9, 3, 7}, {9, 3, 1}, {9, 7, 1},
                                  {3, 7, -1}, {3, 7, 1}, {7, 1, -1}};
  EXPECT_EQ(seen, want);
}

TEST(TermWalk, CountsMatchTheWalk) {
  for (int win : {1, 2, 3, 10, 15, 40}) {
    for (int n = 0; n <= 30; ++n) {
      std::vector<int> ws(n, 0);
      uint64_t pairs = 0, triples = 0;
      kernel::for_each_term(ws.data(), n, win, [&](int, int, int c) { ++(c < 0 ? pairs : triples); });
      SCOPED_TRACE("n " + std::to_string(n) + ", window " + std::to_string(win));
      EXPECT_EQ(kernel::count_pairs(n, win), pairs);
      EXPECT_EQ(kernel::count_triples(n), triples);
      EXPECT_EQ(kernel::count_terms(n, win), pairs + triples);
    }
  }
}

// A window beyond the document pairs every position with all later ones,
// even when i + window does not fit in an int.
TEST(TermWalk, HugeWindowPairsEverything) {
  const int n = 40;
  std::vector<int> ws(n, 1);
  uint64_t pairs = 0;
  kernel::for_each_term(ws.data(), n, INT_MAX, [&](int, int, int c) { pairs += c < 0; });
  EXPECT_EQ(pairs, static_cast<uint64_t>(n) * (n - 1) / 2);
  EXPECT_EQ(kernel::count_pairs(n, INT_MAX), pairs);
}

}  // namespace
