// Model: count bookkeeping of assign/reset, corpus loading, the model files
// and the save schedule of the estimation loop.
#include "src/model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "src/sampler.h"
#include "tests/test_support.h"

// Reaches the private steps and protected counts of Model.
struct ModelAccess {
  static void assign(Model& m, Biterm& b, int k) { m.assign_biterm_topic(b, k); }
  static void reset(Model& m, Biterm& b) { m.reset_biterm_topic(b); }
  static void save_res(Model& m, const std::string& prefix) { m.save_res(prefix); }
  // The accessors return references, so a test can overwrite a count as well as read it;
  // TopicCountIsRebuiltFromTheTwoKinds puts wrong values into nb_z this way.
  static Pvec<int>& nb_z(Model& m) { return m.nb_z; }
  static Pvec<int>& nb_z2(Model& m) { return m.nb_z2; }
  static Pvec<int>& nb_z3(Model& m) { return m.nb_z3; }
  static Pmat<int>& nwz(Model& m) { return m.nwz; }
  static Pvec<double>& pw_b(Model& m) { return m.pw_b; }
  static int K(const Model& m) { return m.K; }
  static int W(const Model& m) { return m.W; }
  static double alpha(const Model& m) { return m.alpha; }
  static double beta(const Model& m) { return m.beta; }
};

namespace {

using testing_support::read_file;
using testing_support::regex_literal;
using testing_support::stdout_to_stderr;
using testing_support::TempDir;
using testing_support::write_file;
using Term = std::tuple<int, int, int>;

// Builds the long runs of equal values in an expected file row; n of zero or less gives an empty
// string.
std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// All topic counts of a model, comparable as a whole.
struct Counts {
  // One entry per topic: nb counts its terms of both kinds, nb2 its pairs and nb3 its triples, so
  // in a consistent state nb[k] == nb2[k] + nb3[k].
  std::vector<int> nb, nb2, nb3;
  // nwz[k][w] counts occurrences, not terms: a term that holds word w twice adds 2.
  std::vector<std::vector<int>> nwz;
  bool operator==(const Counts& o) const {
    return nb == o.nb && nb2 == o.nb2 && nb3 == o.nb3 && nwz == o.nwz;
  }
};

// googletest finds this operator by argument lookup and prints both sides of a failed EXPECT_EQ
// with it, so it has to stay in the namespace of Counts.
std::ostream& operator<<(std::ostream& os, const Counts& c) {
  auto put = [&](const char* name, const std::vector<int>& v) {
    os << name << "=[";
    for (int x : v) os << x << " ";
    os << "] ";
  };
  put("nb_z", c.nb);
  put("nb_z2", c.nb2);
  put("nb_z3", c.nb3);
  for (size_t k = 0; k < c.nwz.size(); ++k) put("nwz", c.nwz[k]);
  return os;
}

// Copies the counts out, so a snapshot keeps its values while the model goes on changing. The
// model is taken as non-const because the accessors hand out non-const references.
Counts Snapshot(Model& m) {
  Counts c;
  c.nb = ModelAccess::nb_z(m).to_vector();
  c.nb2 = ModelAccess::nb_z2(m).to_vector();
  c.nb3 = ModelAccess::nb_z3(m).to_vector();
  for (int k = 0; k < ModelAccess::K(m); ++k) c.nwz.push_back(ModelAccess::nwz(m)[k].to_vector());
  return c;
}

// std::vector<int>(K) value-initialises its elements, so each count starts at 0. The order of the
// braces must follow the order of the fields in Counts.
Counts Zero(int K, int W) {
  return {std::vector<int>(K), std::vector<int>(K), std::vector<int>(K),
          std::vector<std::vector<int>>(K, std::vector<int>(W))};
}

// The counts that the terms of bs describe, recomputed from their topics.
Counts Recount(Model& m) {
  Counts c = Zero(ModelAccess::K(m), ModelAccess::W(m));
  for (const Biterm& b : m.bs) {
    // Each term must already have a topic: k indexes plain vectors without a range check, and the
    // -1 of an unassigned term would read outside them.
    const int k = b.get_z();
    c.nb[k] += 1;
    c.nwz[k][b.get_wi()] += 1;
    c.nwz[k][b.get_wj()] += 1;
    // A third word of -1 marks a pair; it must not be used as a column of nwz.
    if (b.get_wz() == -1) {
      c.nb2[k] += 1;
    } else {
      c.nb3[k] += 1;
      c.nwz[k][b.get_wz()] += 1;
    }
  }
  return c;
}

// The model files computed from the counts by plain stream output.
std::string ExpectedPz(Model& m) {
  const int K = ModelAccess::K(m);
  const double a = ModelAccess::alpha(m);
  double n = 0;
  // The total is summed from the pair and triple counts and not from nb_z, so the expected text
  // does not depend on nb_z being right.
  for (int k = 0; k < K; ++k) n += ModelAccess::nb_z2(m)[k] + ModelAccess::nb_z3(m)[k];
  // A fresh stream writes six significant digits, which is the precision of the model files; 2.5 /
  // 6.5 comes out as 0.384615.
  std::ostringstream os;
  for (int k = 0; k < K; ++k)
    os << (ModelAccess::nb_z2(m)[k] + ModelAccess::nb_z3(m)[k] + a) / (K * a + n) << ' ';
  return os.str();
}

std::string ExpectedPwz(Model& m) {
  const int K = ModelAccess::K(m), W = ModelAccess::W(m);
  const double b = ModelAccess::beta(m);
  std::ostringstream os;
  for (int k = 0; k < K; ++k) {
    // A pair brings two word occurrences and a triple three, so this equals the sum of row k of
    // nwz, and adding W * b makes the row of probabilities sum to 1. With one pair and one triple,
    // W = 3 and b = 0.5 the denominator is 5 + 1.5 = 6.5.
    const double occurrences = 2 * ModelAccess::nb_z2(m)[k] + 3 * ModelAccess::nb_z3(m)[k];
    for (int w = 0; w < W; ++w) os << (ModelAccess::nwz(m)[k][w] + b) / (occurrences + W * b) << ' ';
    os << '\n';
  }
  return os.str();
}

// The messages of one complete save, p(z) before p(w|z). The leading line end also closes a
// progress line, since "\riter i/n" is written without one.
std::string SaveMessages(const std::string& prefix) {
  return "\nwrite p(z): " + prefix + "pz\nwrite p(w|z): " + prefix + "pw_z\n";
}

// Gives the words of the terms in stored order as tuples, which compare as a whole; the third is
// -1 for a pair, and the topic is left out.
std::vector<Term> TermsOf(const Model& m) {
  std::vector<Term> t;
  for (const Biterm& b : m.bs) t.emplace_back(b.get_wi(), b.get_wj(), b.get_wz());
  return t;
}

// Fixes the seed around each test, so the topics drawn by run() can be predicted, and releases it
// afterwards so that the setting does not reach tests outside this fixture.
class ModelSaveSchedule : public testing::Test {
 protected:
  void SetUp() override { Sampler::fix_init_seed(1); }
  void TearDown() override { Sampler::clear_init_seed(); }
};

// ---- construction --------------------------------------------------------------

TEST(ModelConstruct, CountsAreZeroAndSized) {
  // The arguments are K, W, alpha, beta, the number of sweeps and the save step, in this order,
  // followed by a flag that is false throughout these tests.
  Model m(3, 7, 5, 0.1, 5, 100, false);
  EXPECT_TRUE(m.bs.empty());
  EXPECT_EQ(Snapshot(m), Zero(3, 7));
  EXPECT_EQ(ModelAccess::pw_b(m).to_vector(), std::vector<double>(7, 0.0));
}

// ---- assign / reset ------------------------------------------------------------

TEST(ModelCounts, AssignAddsTermAndResetRestores) {
  struct Case {
    const char* name;
    int w1, w2, w3, k;
    // Lambdas without captures convert to this plain function pointer, so each case can carry the
    // code that builds its expected counts.
    Counts (*expected)();
  };
  const Case cases[] = {
      {"triple holding a word twice", 4, 4, 9, 1,
       [] {
         Counts c = Zero(3, 10);
         c.nb[1] = 1;
         c.nb3[1] = 1;
         // The triple 4 4 9 counts once as a term but adds 2 to word 4, one for each place it
         // fills.
         c.nwz[1][4] = 2;
         c.nwz[1][9] = 1;
         return c;
       }},
      {"pair", 2, 5, -1, 2,
       [] {
         Counts c = Zero(3, 10);
         c.nb[2] = 1;
         c.nb2[2] = 1;
         c.nwz[2][2] = 1;
         c.nwz[2][5] = 1;
         return c;
       }},
  };
  for (const auto& c : cases) {
    Model m(3, 10, 5, 0.1, 5, 100, false);
    Biterm b(c.w1, c.w2, c.w3);
    ModelAccess::assign(m, b, c.k);
    EXPECT_EQ(b.get_z(), c.k) << c.name;
    EXPECT_EQ(Snapshot(m), c.expected()) << c.name;
    // Reset reads the topic from the term itself, so it must follow the assign on the same object;
    // it then has to take away exactly what assign added, including the double count of word 4.
    ModelAccess::reset(m, b);
    EXPECT_EQ(b.get_z(), -1) << c.name;
    EXPECT_EQ(Snapshot(m), Zero(3, 10)) << c.name;
  }
}

TEST(ModelCounts, ResetTestsOnlyTopicAndFirstTwoWordCounts) {
  // Counts that only the third word, nb_z2 or nb_z3 drive below zero pass.
  Model m(2, 6, 5, 0.1, 5, 100, false);
  // Leaves topic 0 with nb_z = 1, nb_z2 = 1 and a count of 1 for words 1 and 2.
  Biterm pair(1, 2, -1);
  ModelAccess::assign(m, pair, 0);
  Biterm fake(1, 2, 5);
  // Sets the topic without touching the counts, so the reset below takes away a triple that was
  // never added. nb_z and the counts of words 1 and 2 go from 1 to 0 and pass the test, while
  // nb_z3 and the count of word 5 go from 0 to -1 unnoticed.
  fake.set_z(0);
  ModelAccess::reset(m, fake);
  EXPECT_EQ(fake.get_z(), -1);
  EXPECT_EQ(ModelAccess::nb_z(m)[0], 0);
  EXPECT_EQ(ModelAccess::nb_z2(m)[0], 1);
  EXPECT_EQ(ModelAccess::nb_z3(m)[0], -1);
  EXPECT_EQ(ModelAccess::nwz(m)[0][5], -1);
}

TEST(ModelCountsDeathTest, ResetBelowZeroStops) {
  // The pattern pins the text of the condition and the source path but leaves the line number
  // open, so moving code within the source does not break the test, while rewording the condition
  // does.
  const std::string report =
      "Assertion failed: " +
      regex_literal("nb_z[k] > -10e-7 && nwz[k][w1] > -10e-7 && nwz[k][w2] > -10e-7") +
      ", file src/model\\.cpp, line [0-9]+";
  struct Case {
    const char* name;
    Term counted;  // assigned to topic 0 first; (-1,-1,-1) for none
    Term reset;    // topic 0 set without assign, then reset
  };
  // The middle two cases separate the parts of the condition. With 2 3 counted and 1 3 reset, nb_z
  // and word 3 return to 0 and word 1 alone falls to -1; with 1 2 counted it is word 3 that does.
  // In the outer two nothing was counted, so nb_z falls below zero as well.
  const Case cases[] = {
      {"z set without assign, counts all zero", {-1, -1, -1}, {1, 2, -1}},
      {"first word not counted", {2, 3, -1}, {1, 3, -1}},
      {"second word not counted", {1, 2, -1}, {1, 3, -1}},
      {"triple never counted", {-1, -1, -1}, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    EXPECT_DEATH(
        {
          Model m(2, 6, 5, 0.1, 5, 100, false);
          if (std::get<0>(c.counted) != -1) {
            // Runs inside the death test's child process, so the counts and the abort leave the
            // test's own process untouched.
            Biterm b(std::get<0>(c.counted), std::get<1>(c.counted), std::get<2>(c.counted));
            ModelAccess::assign(m, b, 0);
          }
          Biterm bad(std::get<0>(c.reset), std::get<1>(c.reset), std::get<2>(c.reset));
          bad.set_z(0);
          ModelAccess::reset(m, bad);
        },
        report)
        << c.name;
  }
}

// Topic 3 is the first one outside K = 3, and -1 is the mark of an unassigned term. Neither assign
// nor reset is expected to report these itself: the bounds check of the element access does,
// naming index and size.
TEST(ModelCountsDeathTest, TopicOutOfRangeMeetsElementAccess) {
  const std::string access = "Assertion failed: " + regex_literal("i < p.size()");
  EXPECT_DEATH(
      {
        stdout_to_stderr();
        Model m(3, 6, 5, 0.1, 5, 100, false);
        Biterm b(1, 2, -1);
        ModelAccess::assign(m, b, 3);
      },
      "^" + regex_literal("ERR: index=3, size=3\n") + access);
  // EXPECT_DEATH matches what the child writes to stderr, so the statement first sends stdout
  // there; the "^" then also shows that nothing was printed before the index report.
  EXPECT_DEATH(
      {
        stdout_to_stderr();
        Model m(3, 6, 5, 0.1, 5, 100, false);
        Biterm b(1, 2, -1);  // never assigned: z is -1
        ModelAccess::reset(m, b);
      },
      "^" + regex_literal("ERR: index=-1, size=3\n") + access);
}

// ---- load_docs ------------------------------------------------------------------

TEST(ModelLoadDocs, TermsInOrderAndBackgroundFrequencies) {
  const std::vector<Term> expected_terms = {
      {3, 7, -1}, {3, 7, -1}, {3, 12, -1}, {3, 7, 7},  {3, 7, 12},
      {3, 7, 12}, {7, 7, -1}, {7, 12, -1}, {7, 7, 12}, {7, 12, -1},
  };
  struct Case {
    const char* name;
    const char* corpus;
  };
  // Three spellings of one corpus, which must load to the same terms and frequencies; a carriage
  // return must not become part of a word or add one.
  const Case cases[] = {
      {"line ends", "3 7 7 12\n5\n"},
      {"last line without line end", "3 7 7 12\n5"},
      {"carriage returns", "3 7 7 12\r\n5\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir / "corpus";
    write_file(path, c.corpus);
    Model m(4, 13, 5, 0.1, 5, 100, false);
    testing::internal::CaptureStdout();
    m.load_docs(path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "load docs: " + path + "\n") << c.name;
    EXPECT_EQ(TermsOf(m), expected_terms) << c.name;
    // Loading leaves the terms without topics and the counts at zero; topics are given later, by
    // initialisation or by a test's own assign.
    for (const Biterm& b : m.bs) EXPECT_EQ(b.get_z(), -1) << c.name;
    std::vector<double> pw_b(13, 0.0);
    // The corpus has five words in all: 3, 12 and 5 occur once, 1 / 5, and 7 twice, 2 / 5. Word 5
    // counts here although its line gives no term. Exact comparison works because these quotients
    // round to the same doubles as the literals.
    pw_b[3] = 0.2;
    pw_b[7] = 0.4;
    pw_b[12] = 0.2;
    pw_b[5] = 0.2;
    EXPECT_EQ(ModelAccess::pw_b(m).to_vector(), pw_b) << c.name;
    EXPECT_EQ(Snapshot(m), Zero(4, 13)) << c.name;
  }
}

TEST(ModelLoadDocs, EmptyCorpusGivesNoTermsAndNaNBackground) {
  // No text at all and lines without words must behave alike.
  for (const char* corpus : {"", "\n\n\n"}) {
    TempDir dir;
    write_file(dir / "corpus", corpus);
    Model m(2, 4, 5, 0.1, 5, 100, false);
    testing::internal::CaptureStdout();
    m.load_docs(dir / "corpus");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "load docs: " + (dir / "corpus") + "\n");
    EXPECT_TRUE(m.bs.empty());
    // With no words the frequencies are 0 / 0. NaN differs even from itself, so the vector cannot
    // be compared with an expected one and each value is tested on its own.
    for (double v : ModelAccess::pw_b(m).to_vector()) EXPECT_TRUE(std::isnan(v));
  }
}

TEST(ModelLoadDocsDeathTest, MissingCorpusReportsAndExitsWithMinusOne) {
  TempDir dir;
  const std::string path = dir / "no_corpus";
  // An exit status keeps the low eight bits, so exit(-1) arrives as 255. The closing "$" requires
  // that nothing is printed after the message.
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        Model m(2, 4, 5, 0.1, 5, 100, false);
        m.load_docs(path);
      },
      testing::ExitedWithCode(255),
      "^" + regex_literal("load docs: " + path + "\nfile not find:" + path + "\n") + "$");
}

TEST(ModelLoadDocsDeathTest, IdOutsideVocabularyStopsAtFirstOne) {
  struct Case {
    const char* name;
    const char* corpus;
    const char* report;
  };
  // With W = 13 the valid ids are 0 to 12. In the third case -5 and 14 are out of range too, but
  // 20 comes first in the file and must be the one reported; in the last case the line gives no
  // term, yet its id is still checked because it is counted as a word.
  const Case cases[] = {
      {"id equal to W", "3 13\n", "ERR: index=13, size=13\n"},
      {"negative id", "2 -1 4\n", "ERR: index=-1, size=13\n"},
      {"first in file order", "1 2\n20 -5 14\n", "ERR: index=20, size=13\n"},
      {"single-word line is counted too", "1 2\n99\n", "ERR: index=99, size=13\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir / "corpus";
    write_file(path, c.corpus);
    EXPECT_DEATH(
        {
          stdout_to_stderr();
          Model m(2, 13, 5, 0.1, 5, 100, false);
          m.load_docs(path);
        },
        "^" + regex_literal("load docs: " + path + "\n" + c.report) +
            "Assertion failed: " + regex_literal("i < p.size()") + ", file src/pvec\\.h")
        << c.name;
  }
}

// ---- model files ----------------------------------------------------------------

// K = 2, W = 3, alpha = beta = 0.5 with three terms:
//   topic 0: pair 0 1 and triple 1 2 2 -> nwz[0] = 1 2 2, 5 occurrences
//   topic 1: pair 0 0                  -> nwz[1] = 2 0 0, 2 occurrences
// p(z)   = (2 + .5) / (1 + 3), (1 + .5) / 4          = 0.625 0.375
// p(w|0) = 1.5 / 6.5, 2.5 / 6.5, 2.5 / 6.5           = 0.230769 0.384615 0.384615
// p(w|1) = 2.5 / 3.5, 0.5 / 3.5, 0.5 / 3.5           = 0.714286 0.142857 0.142857
void BuildSmallModel(Model& m) {
  struct Assigned {
    int w1, w2, w3, k;
  };
  const Assigned assigned[] = {{0, 1, -1, 0}, {1, 2, 2, 0}, {0, 0, -1, 1}};
  for (const auto& a : assigned) {
    // The term is assigned where it lies in m.bs, not as a copy, so its own topic agrees with the
    // counts.
    m.bs.emplace_back(a.w1, a.w2, a.w3);
    ModelAccess::assign(m, m.bs.back(), a.k);
  }
}

TEST(ModelFiles, BothLayoutsByteForByte) {
  TempDir dir;
  // The prefix ends in "k2."; saving appends "pz" and "pw_z" to it without a separator.
  const std::string prefix = dir / "k2.";
  Model m(2, 3, 0.5, 0.5, 5, 100, false);
  BuildSmallModel(m);
  testing::internal::CaptureStdout();
  ModelAccess::save_res(m, prefix);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), SaveMessages(prefix));
  // Each value is followed by a space, the last one too, and p(z) has no line end, whereas each
  // row of p(w|z) ends with one.
  EXPECT_EQ(read_file(prefix + "pz"), "0.625 0.375 ");
  EXPECT_EQ(read_file(prefix + "pw_z"), "0.230769 0.384615 0.384615 \n0.714286 0.142857 0.142857 \n");
}

TEST(ModelFiles, TopicCountIsRebuiltFromTheTwoKinds) {
  TempDir dir;
  const std::string prefix = dir / "k2.";
  Model m(2, 3, 0.5, 0.5, 5, 100, false);
  BuildSmallModel(m);
  // Values that no set of terms here could give; had save_res used them, p(z) would differ from
  // the one of the small model.
  ModelAccess::nb_z(m)[0] = 100;
  ModelAccess::nb_z(m)[1] = -4;
  testing::internal::CaptureStdout();
  ModelAccess::save_res(m, prefix);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(read_file(prefix + "pz"), "0.625 0.375 ");
  // Saving also writes the rebuilt totals back: topic 0 has one pair and one triple, 2, and topic
  // 1 one pair, 1.
  EXPECT_EQ(ModelAccess::nb_z(m).to_vector(), (std::vector<int>{2, 1}));
}

TEST(ModelFiles, UnassignedTopicIsUniform) {
  TempDir dir;
  const std::string prefix = dir / "k2.";
  // A vocabulary this large pushes the smoothed values below 0.0001, where default stream output
  // changes to exponent form: 0.1 / 1019.5 is written as 9.80873e-05, while 0.00107685 keeps the
  // plain form. Both forms thus meet in one row.
  const int W = 10195;
  Model m(2, W, 5, 0.1, 5, 100, false);
  m.bs.emplace_back(0, 1, -1);
  ModelAccess::assign(m, m.bs.back(), 0);
  testing::internal::CaptureStdout();
  ModelAccess::save_res(m, prefix);
  testing::internal::GetCapturedStdout();
  // p(z): 6 / 11 and 5 / 11. Topic 0: 1.1 / 1021.5 for words 0 and 1,
  // 0.1 / 1021.5 for the others. Topic 1: 0.1 / 1019.5 = 1 / W everywhere.
  EXPECT_EQ(read_file(prefix + "pz"), "0.545455 0.454545 ");
  EXPECT_EQ(read_file(prefix + "pw_z"), "0.00107685 0.00107685 " + Repeat("9.78953e-05 ", W - 2) + "\n" +
                                            Repeat("9.80873e-05 ", W) + "\n");
}

TEST(ModelFiles, OneTopicGivesOne) {
  TempDir dir;
  const std::string prefix = dir / "k1.";
  Model m(1, 2, 5, 0.1, 5, 100, false);
  testing::internal::CaptureStdout();
  ModelAccess::save_res(m, prefix);
  testing::internal::GetCapturedStdout();
  // Without terms the smoothing alone remains: p(z) is 5 / 5 and each of the two words gets 0.1 /
  // 0.2.
  EXPECT_EQ(read_file(prefix + "pz"), "1 ");
  EXPECT_EQ(read_file(prefix + "pw_z"), "0.5 0.5 \n");

  // Word 1 is in the triple twice, so the counts are 1 and 2 and the denominator is 3 + 2 * 0.1 =
  // 3.2. The second save goes to the same prefix and must replace the earlier contents, not append
  // to them.
  m.bs.emplace_back(0, 1, 1);
  ModelAccess::assign(m, m.bs.back(), 0);
  testing::internal::CaptureStdout();
  ModelAccess::save_res(m, prefix);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(read_file(prefix + "pz"), "1 ");
  EXPECT_EQ(read_file(prefix + "pw_z"), "0.34375 0.65625 \n");  // 1.1 / 3.2, 2.1 / 3.2
}

TEST(ModelFilesDeathTest, PzInMissingDirectoryStopsBeforePwz) {
  TempDir dir;
  // The directory does not exist, so opening the p(z) file fails. The expected output ends there,
  // without the p(w|z) message, which shows that the save stops at the first file.
  const std::string prefix = dir / "missing/k2.";
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        Model m(2, 3, 0.5, 0.5, 5, 100, false);
        ModelAccess::save_res(m, prefix);
      },
      testing::ExitedWithCode(255),
      "^" + regex_literal("\nwrite p(z): " + prefix + "pz\nPath not exists:" + prefix + "pz\n") + "$");
}

TEST(ModelFilesDeathTest, PwzThatCannotBeCreatedReportsAndExitsWithMinusOne) {
  TempDir dir;
  const std::string prefix = dir / "k2.";
  // A directory in the place of the p(w|z) file: it cannot be opened for writing.
  ASSERT_EQ(mkdir((prefix + "pw_z").c_str(), 0755), 0);
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        Model m(2, 3, 0.5, 0.5, 5, 100, false);
        BuildSmallModel(m);
        ModelAccess::save_res(m, prefix);
      },
      testing::ExitedWithCode(255),
      "^" + regex_literal(SaveMessages(prefix) + "Path not exists:" + prefix + "pw_z\n") + "$");
  // The child process wrote this file before it failed on the second one, so it is on disk and
  // complete for the parent to read.
  EXPECT_EQ(read_file(prefix + "pz"), "0.625 0.375 ");
}

TEST(ModelFiles, WriteFailureIsDetected) {
  // Under a 4 KiB file-size limit the larger of the two files cannot be
  // written completely; the run must say so and fail, not carry on.
  struct Case {
    const char* name;
    int K, W;
    std::string prefix_name;
    // Says which file breaks the limit, and so whether the p(w|z) message is expected at all.
    bool pz_fails;
  };
  // An unassigned topic or word here gets 1 / 3000, written as "0.000333333 " in 12 bytes, so 3000
  // of them take 36000 bytes, far above 4096. In the first case p(z) is just "0.5 0.5 " and still
  // fits.
  const Case cases[] = {
      {"p(w|z) too large", 2, 3000, "k2.", false},
      {"p(z) too large", 3000, 1, "k3000.", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string prefix = dir / c.prefix_name;
    // The limit applies to the whole process that sets it, so the save runs in a child and the
    // files of other tests are not affected.
    const testing_support::RunResult r = testing_support::run_in_child([&] {
      Model m(c.K, c.W, 5, 0.1, 5, 100, false);
      testing_support::limit_file_size(4096);
      ModelAccess::save_res(m, prefix);
      // Reached if save_res comes back in spite of the failed write; the line is absent from the
      // expected output, so the comparison would then fail.
      std::cout << "save returned" << std::endl;
    });
    const std::string expected = c.pz_fails
                                     ? "\nwrite p(z): " + prefix + "pz\nWrite failed:" + prefix + "pz\n"
                                     : SaveMessages(prefix) + "Write failed:" + prefix + "pw_z\n";
    EXPECT_EQ(r.out, expected) << c.name;
    EXPECT_EQ(r.status, 255) << c.name;
  }
}

// ---- the save schedule of run() ----------------------------------------------------

TEST_F(ModelSaveSchedule, NoIterationWritesFilesOnceFromInitialTopics) {
  TempDir dir;
  const std::string corpus = dir / "corpus";
  const std::string model_dir = dir.path() + "/";
  write_file(corpus, "0 1\n");
  // Zero sweeps: what is saved is the initial assignment, and the one save is the one at the end
  // of the run.
  Model m(2, 3, 1, 1, 0, 100, false);
  testing::internal::CaptureStdout();
  m.run(corpus, model_dir);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "load docs: " + corpus + "\nBegin iteration\n" + SaveMessages(model_dir + "k2."));
  // Seed 1: the first generator value is 41, so the one term gets topic 1.
  ASSERT_EQ(m.bs.size(), 1u);
  EXPECT_EQ(m.bs[0].get_z(), 1);
  // The single pair is in topic 1, so p(z) is 1 / 3 and 2 / 3. Topic 0 is empty and uniform over
  // three words; topic 1 has the denominator 2 + 3 = 5, giving 2 / 5 for words 0 and 1 and 1 / 5
  // for word 2.
  EXPECT_EQ(read_file(model_dir + "k2.pz"), "0.333333 0.666667 ");
  EXPECT_EQ(read_file(model_dir + "k2.pw_z"), "0.333333 0.333333 0.333333 \n0.4 0.4 0.2 \n");
}

TEST_F(ModelSaveSchedule, SavesEverySaveStepAndOnceAtTheEnd) {
  struct Case {
    int n_iter, save_step;
    std::vector<std::string> pieces;  // "S" marks one save
  };
  // The save at the end does not depend on the step: when the last sweep is a multiple of
  // save_step, as in 4/2 and 1/1, the same files are written twice in a row. With step 100 and two
  // sweeps the final save is the sole one.
  const Case cases[] = {
      {4, 2, {"\riter 1/4", "\riter 2/4", "S", "\riter 3/4", "\riter 4/4", "S", "S"}},
      {3, 2, {"\riter 1/3", "\riter 2/3", "S", "\riter 3/3", "S"}},
      {2, 100, {"\riter 1/2", "\riter 2/2", "S"}},
      {1, 1, {"\riter 1/1", "S", "S"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string corpus = dir / "corpus";
    const std::string model_dir = dir.path() + "/";
    // Mixes the kinds of line: 0 1 2 gives three pairs and a triple, 2 3 one pair, 1 1 4 0 six
    // pairs and four triples with a repeated word, and the empty and single-word lines none.
    write_file(corpus, "0 1 2\n2 3\n1 1 4 0\n\n3\n");
    Model m(3, 5, 1, 0.5, c.n_iter, c.save_step, false);
    testing::internal::CaptureStdout();
    m.run(corpus, model_dir);
    std::string expected = "load docs: " + corpus + "\nBegin iteration\n";
    for (const std::string& p : c.pieces) expected += p == "S" ? SaveMessages(model_dir + "k3.") : p;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << c.n_iter << "/" << c.save_step;
    // Every term holds a topic, the counts describe exactly the terms, and
    // the files hold the final counts (rows never accumulate).
    for (const Biterm& b : m.bs) {
      EXPECT_GE(b.get_z(), 0);
      EXPECT_LT(b.get_z(), 3);
    }
    // The counts were updated step by step through the sweeps; recounting from the final topics
    // shows any update that was lost or made twice.
    EXPECT_EQ(Snapshot(m), Recount(m));
    EXPECT_EQ(read_file(model_dir + "k3.pz"), ExpectedPz(m));
    EXPECT_EQ(read_file(model_dir + "k3.pw_z"), ExpectedPwz(m));
  }
}

TEST_F(ModelSaveSchedule, SameSeedSameModelFiles) {
  std::string files[2];
  // The seed is fixed once, in SetUp, for both rounds. The second can match the first only if its
  // draws start again from that seed and do not carry on from where the first ended.
  for (std::string& f : files) {
    // A directory of its own for each round, so the second cannot pick up files left by the first.
    TempDir dir;
    write_file(dir / "corpus", "0 1 2 3\n3 4 5\n5 6 7 0 1\n2 2 6\n");
    Model m(4, 8, 2, 0.1, 6, 100, false);
    testing::internal::CaptureStdout();
    m.run(dir / "corpus", dir.path() + "/");
    testing::internal::GetCapturedStdout();
    f = read_file(dir / "k4.pz") + "|" + read_file(dir / "k4.pw_z");
  }
  EXPECT_EQ(files[0], files[1]);
}

}  // namespace
