// Doc: parsing one corpus line into word ids, and the generation of its
// two- and three-word terms in list order and within their windows.
#include "src/doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Ids = std::vector<int>;
using Term = std::tuple<int, int, int>;  // wi, wj, wz

// Flattens the generated terms into tuples that compare in one step, keeping generation order, so
// the tests can check sequence as well as content. Each term must still carry topic -1. A wz of -1
// marks a two-word term.
std::vector<Term> TermsOf(const Doc& d, int win = 15) {
  std::vector<Biterm> bs;
  d.gen_biterms(bs, win);
  std::vector<Term> out;
  for (const Biterm& b : bs) {
    EXPECT_EQ(b.get_z(), -1);
    out.emplace_back(b.get_wi(), b.get_wj(), b.get_wz());
  }
  return out;
}

// Word i of the line is the id i, so the ids in a term name the positions it joins, and the window
// tests can read distances directly from them.
Doc Positions(int n) {
  std::string line;
  for (int i = 0; i < n; ++i) line += std::to_string(i) + " ";
  return Doc(line);
}

struct LineCase {
  const char* name;
  const char* line;
  Ids ids;
};

TEST(DocParse, LineTable) {
  // Parsing keeps the ids read before the first text that is no int and drops the rest: "12abc 5"
  // yields 12, then stops at "abc", so 5 is lost.
  const LineCase cases[] = {
      {"plain ids", "3 7 7 12", {3, 7, 7, 12}},
      {"empty", "", {}},
      {"white space only", " \t \r", {}},
      {"letters after digits", "12abc 5", {12}},
      {"decimal point", "3.5 7", {3}},
      {"signs", "-4 +2", {-4, 2}},
      {"leading zeros are decimal", "007 8", {7, 8}},
      {"a word in the middle", "5 x 9", {5}},
      {"sign without digit", "- 5", {}},
      {"blanks and tabs around", " \t3 7\t ", {3, 7}},
      {"carriage return before line end", "3 7\r", {3, 7}},
      {"carriage return between ids", "3\r7", {3, 7}},
      {"other white space", "1\v2\f3\n4", {1, 2, 3, 4}},
      {"sign followed by a letter", "4 +x 5", {4}},
      {"largest int", "2147483647 1", {2147483647, 1}},
      {"smallest int", "-2147483648 1", {-2147483647 - 1, 1}},
      {"one past largest ends the document", "1 2147483648 3", {1}},
      {"one past smallest ends the document", "1 -2147483649 3", {1}},
      {"far beyond 64 bits", "4 99999999999999999999999 5", {4}},
      {"overflow first", "4294967296", {}},
  };
  for (const auto& c : cases) {
    Doc d(c.line);
    EXPECT_EQ(d.get_ws(), c.ids) << c.name;
    EXPECT_EQ(d.size(), static_cast<int>(c.ids.size())) << c.name;
  }
}

TEST(DocGetW, ReturnsIdsByPosition) {
  Doc d("9 4 7");
  EXPECT_EQ(d.get_w(0), 9);
  EXPECT_EQ(d.get_w(2), 7);
}

TEST(DocGetWDeathTest, PositionOutsideStops) {
  Doc d("9 4 7");
  // EXPECT_DEATH matches this as a regular expression, hence the escaped dots and brackets.
  // Position -1 fails the same upper-bound check because comparing it with the unsigned size turns
  // it into a huge value.
  const std::string text = "Assertion failed: i < ws\\.size\\(\\), file src/doc\\.cpp";
  EXPECT_DEATH(d.get_w(-1), text);
  EXPECT_DEATH(d.get_w(3), text);
  EXPECT_DEATH(Doc("").get_w(0), text);
}

TEST(DocTerms, OrderForRepeatedWords) {
  // For each first position all its pairs come before its triples. Position 0 (word 9) gives three
  // pairs, then three triples; position 1 gives two pairs and one triple; position 2 gives the
  // last pair. Words are sorted within a term, and repeated terms stay.
  const std::vector<Term> expected = {
      {4, 9, -1}, {7, 9, -1}, {4, 9, -1}, {4, 7, 9}, {4, 4, 9},
      {4, 7, 9},  {4, 7, -1}, {4, 4, -1}, {4, 4, 7}, {4, 7, -1},
  };
  EXPECT_EQ(TermsOf(Doc("9 4 7 4")), expected);
}

TEST(DocTerms, SmallDocuments) {
  EXPECT_TRUE(TermsOf(Doc("")).empty());
  EXPECT_TRUE(TermsOf(Doc("5")).empty());
  EXPECT_EQ(TermsOf(Doc("8 3")), (std::vector<Term>{{3, 8, -1}}));
  EXPECT_EQ(TermsOf(Doc("8 3 5")), (std::vector<Term>{{3, 8, -1}, {5, 8, -1}, {3, 5, 8}, {3, 5, -1}}));
}

TEST(DocTerms, AppendsWithoutClearing) {
  std::vector<Biterm> bs;
  // A term already in the list must survive at the front, with the new pair after it.
  bs.emplace_back(1, 2, -1);
  Doc("8 3").gen_biterms(bs, 15);
  ASSERT_EQ(bs.size(), 2u);
  EXPECT_EQ(bs[0].get_wj(), 2);
  EXPECT_EQ(bs[1].get_wi(), 3);
}

TEST(DocTerms, CountsByLength) {
  // Pairs reach 14 positions, so at n = 16 only (0,15) is missing: 120 - 1 = 119. Triples span at
  // most 9, so from n = 10 each further word adds C(9,2) = 36. Together a word then adds 14 + 36 =
  // 50, the slope of the formula below.
  const int two[] = {0, 0, 1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 66, 78, 91, 105, 119};
  const int three[] = {0, 0, 0, 1, 4, 10, 20, 35, 56, 84, 120, 156, 192, 228, 264, 300, 336};
  const int total[] = {0, 0, 1, 4, 10, 20, 35, 56, 84, 120, 165, 211, 258, 306, 355, 405, 455};
  for (int n = 0; n <= 16; ++n) {
    const std::vector<Term> terms = TermsOf(Positions(n));
    // Telling pairs by wz == -1 works here because Positions yields no negative ids.
    const auto pairs = std::count_if(terms.begin(), terms.end(),
                                     [](const Term& t) { return std::get<2>(t) == -1; });
    EXPECT_EQ(pairs, two[n]) << "n=" << n;
    EXPECT_EQ(static_cast<int>(terms.size()) - pairs, three[n]) << "n=" << n;
    EXPECT_EQ(static_cast<int>(terms.size()), total[n]) << "n=" << n;
  }
  // Linear beyond both windows.
  EXPECT_EQ(TermsOf(Positions(40)).size(), 50u * 40 - 345);
}

TEST(DocTerms, WindowBoundariesInSixteenWords) {
  const std::vector<Term> terms = TermsOf(Positions(16));
  auto has = [&](Term t) { return std::find(terms.begin(), terms.end(), t) != terms.end(); };
  EXPECT_TRUE(has({0, 14, -1}));
  EXPECT_FALSE(has({0, 15, -1}));
  EXPECT_TRUE(has({1, 15, -1}));
  EXPECT_TRUE(has({0, 1, 9}));
  EXPECT_FALSE(has({0, 1, 10}));
  // The middle word does not matter: only the distance from first to last is limited, here 9.
  EXPECT_TRUE(has({0, 8, 9}));
  EXPECT_FALSE(has({0, 9, 10}));
  EXPECT_TRUE(has({6, 7, 15}));
}

TEST(DocTerms, TripleWindowDoesNotFollowPairWindow) {
  // A pair window of 3 joins positions at most 2 apart; triples still span 9.
  const std::vector<Term> terms = TermsOf(Positions(12), 3);
  auto has = [&](Term t) { return std::find(terms.begin(), terms.end(), t) != terms.end(); };
  EXPECT_TRUE(has({0, 2, -1}));
  EXPECT_FALSE(has({0, 3, -1}));
  EXPECT_TRUE(has({0, 1, 9}));
  EXPECT_FALSE(has({0, 1, 10}));
}

TEST(DocTerms, NegativeIdAsThirdWordMakesATwoWordTerm) {
  // The triple (5, 6, -1) of positions 0, 1, 2 becomes the pair 5 6.
  const std::vector<Term> terms = TermsOf(Doc("5 6 -1"));
  // The first and third entries are equal, but the third comes from the triple, so counting by wz
  // would find four pairs here instead of three.
  const std::vector<Term> expected = {{5, 6, -1}, {-1, 5, -1}, {5, 6, -1}, {-1, 6, -1}};
  EXPECT_EQ(terms, expected);
}

}  // namespace
