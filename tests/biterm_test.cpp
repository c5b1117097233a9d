// Biterm: canonical order of the word ids, the two-word marker wz = -1 and
// the topic label.
#include "src/biterm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <type_traits>

namespace {

using Ids = std::tuple<int, int, int>;

// Returns the ids in stored order, so one comparison checks both values and places.
Ids IdsOf(const Biterm& b) { return {b.get_wi(), b.get_wj(), b.get_wz()}; }

struct OrderCase {
  const char* name;
  int w1, w2, w3;
  Ids expected;
};

TEST(BitermOrder, CanonicalOrder) {
  // A -1 marks a pair only in third place: 9, 4, -1 gives 4, 9, -1. In first or second place it
  // sorts like a number, so -1, 5, 3 gives -1, 3, 5; another negative third id is sorted too.
  const OrderCase cases[] = {
      {"pair given larger first", 5, 2, -1, {2, 5, -1}},
      {"pair given in order", 2, 5, -1, {2, 5, -1}},
      {"pair of equal ids", 3, 3, -1, {3, 3, -1}},
      {"triple with repeated largest", 7, 4, 7, {4, 7, 7}},
      {"triple with repeated smallest", 4, 9, 4, {4, 4, 9}},
      {"triple of equal ids", 7, 7, 7, {7, 7, 7}},
      {"-1 third makes a pair", 9, 4, -1, {4, 9, -1}},
      {"-1 first is sorted", -1, 5, 3, {-1, 3, 5}},
      {"-1 second is sorted", 5, -1, 3, {-1, 3, 5}},
      {"-1 in a pair is sorted", -1, 5, -1, {-1, 5, -1}},
      {"other negative third is sorted", 5, 3, -2, {-2, 3, 5}},
  };
  for (const auto& c : cases) {
    Biterm b(c.w1, c.w2, c.w3);
    EXPECT_EQ(IdsOf(b), c.expected) << c.name;
    EXPECT_EQ(b.get_z(), -1) << c.name;
  }
}

TEST(BitermOrder, EveryOrderOfThreeIdsGivesTheSameTerm) {
  // Must start ascending: next_permutation returns false after the descending order, so from 9, 7,
  // 4 the loop would run just once.
  std::array<int, 3> w = {4, 7, 9};
  int orders = 0;
  do {
    EXPECT_EQ(IdsOf(Biterm(w[0], w[1], w[2])), Ids(4, 7, 9)) << w[0] << " " << w[1] << " " << w[2];
    ++orders;
  } while (std::next_permutation(w.begin(), w.end()));
  EXPECT_EQ(orders, 6);
}

TEST(BitermTopic, SetAndReset) {
  Biterm b(1, 2, 3);
  EXPECT_EQ(b.get_z(), -1);
  b.set_z(4);
  EXPECT_EQ(b.get_z(), 4);
  // Setting the label must leave the ids as they were.
  EXPECT_EQ(IdsOf(b), Ids(1, 2, 3));
  b.reset_z();
  EXPECT_EQ(b.get_z(), -1);
}

TEST(BitermLayout, FourPlainIntegers) {
  // Three ids and the label fill the object, with no room for padding or a virtual table pointer.
  EXPECT_EQ(sizeof(Biterm), 4 * sizeof(int));
  EXPECT_TRUE(std::is_trivially_copyable<Biterm>::value);
}

}  // namespace
