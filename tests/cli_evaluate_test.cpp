// btm-cli evaluate, through the built program, on a model and corpus small
// enough to compute every metric by hand.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace testing_support;

namespace {

// Puts the program's own path in front of the arguments, since run_program takes the whole command
// line, and runs it in the test's directory, so the bare file names used below refer to files
// there.
RunResult cli(std::vector<std::string> args, const TempDir& dir) {
  args.insert(args.begin(), cli_exe());
  return run_program(args, dir.path());
}

// The same numbers SetUp writes to k2.pz and k2.pw_z. The expected likelihood is computed from
// these arrays, so a change here must be made in those strings as well.
const double kPz[2] = {0.6, 0.4};
const double kPw[2][4] = {{0.5, 0.3, 0.1, 0.1}, {0.1, 0.1, 0.3, 0.5}};

// A term's probability under the mixture: for each topic p(z) times the product of p(w|z), then
// the sum over topics. For the words 0 and 1 that is 0.6 * 0.5 * 0.3 + 0.4 * 0.1 * 0.1 = 0.094.
double term_p(std::vector<int> words) {
  double p = 0;
  for (int k = 0; k < 2; ++k) {
    double t = kPz[k];
    for (int w : words) t *= kPw[k][w];
    p += t;
  }
  return p;
}

// Topic 0's top two words are 0, 1; topic 1's are 3, 2. Over the four
// non-empty documents: D(0) = 3, D(1) = 3, D(0,1) = 2, D(3) = 2, D(2) = 1,
// D(3,2) = 0.
class Evaluate : public ::testing::Test {
 protected:
  // Training is run to obtain a complete model directory; its estimates are then replaced by the
  // round numbers above. The two writes must follow the training, which would otherwise put its
  // own figures back.
  void SetUp() override {
    write_file(dir / "c.ids", "0 1\n0 2\n1 3\n\n0 1 3\n");
    // The third column agrees with c.ids: word 0 occurs 3 times, word 1 3 times, word 2 once and
    // word 3 twice.
    write_file(dir / "v", "0\ta\t3\n1\tb\t3\n2\tc\t1\n3\td\t2\n");
    RunResult r = cli({"train", "--corpus", "c.ids", "--vocab", "v", "--model-dir", "m", "-k", "2",
                       "--seed", "1", "--quiet"},
                      dir);
    ASSERT_EQ(r.status, 0) << r.err;
    write_model_file(dir / "m", "k2.pz", "0.6 0.4 ");
    write_model_file(dir / "m", "k2.pw_z", "0.5 0.3 0.1 0.1 \n0.1 0.1 0.3 0.5 \n");
  }
  TempDir dir;
};

TEST_F(Evaluate, JsonMetricsMatchTheFormulas) {
  RunResult r = cli({"evaluate", "--model-dir", "m", "--corpus", "c.ids", "--top", "2", "--format", "json",
                     "--vocab", "v"},
                    dir);
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  // The blank fourth line counts as a document here but not among the non-empty ones, which are
  // the base of the NPMI shares below.
  EXPECT_EQ(j["documents"], 5);
  EXPECT_EQ(j["nonempty_documents"], 4);
  EXPECT_EQ(j["terms"], 7);
  const auto& t = j["topics"];
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0]["topic"], 0);  // by p(z)
  EXPECT_EQ(t[0]["words"], (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(t[1]["words"], (std::vector<std::string>{"d", "c"}));

  // With two top words there is one pair per topic. Topic 0 has D(0,1) = 2 and D(0) = 3, so
  // log(3/3) = 0; topic 1 has D(3,2) = 0 and D(3) = 2, so log(1/2), about -0.6931.
  const double umass0 = std::log((2 + 1) / 3.0), umass1 = std::log((0 + 1) / 2.0);
  // Words 0 and 1 share 2 of 4 documents and each occurs in 3 of 4, hence 0.5 and 0.75. Words 3
  // and 2 never meet, where the logarithm has no finite value, so NPMI takes its lower limit, -1.
  const double npmi0 = std::log(0.5 / (0.75 * 0.75)) / -std::log(0.5), npmi1 = -1;
  EXPECT_NEAR(t[0]["umass"].get<double>(), umass0, 1e-12);
  EXPECT_NEAR(t[1]["umass"].get<double>(), umass1, 1e-12);
  EXPECT_NEAR(t[0]["npmi"].get<double>(), npmi0, 1e-12);
  EXPECT_NEAR(t[1]["npmi"].get<double>(), npmi1, 1e-12);
  EXPECT_NEAR(j["mean_umass"].get<double>(), (umass0 + umass1) / 2, 1e-12);
  EXPECT_NEAR(j["mean_npmi"].get<double>(), (npmi0 + npmi1) / 2, 1e-12);
  EXPECT_NEAR(j["diversity"].get<double>(), 4.0 / 8, 1e-12);  // top 25 is all 4 words

  // Terms: "0 1" -> (0,1); "0 2" -> (0,2); "1 3" -> (1,3);
  // "0 1 3" -> (0,1), (0,3), (0,1,3), (1,3).
  double log_sum = 2 * std::log(term_p({0, 1})) + std::log(term_p({0, 2})) + 2 * std::log(term_p({1, 3})) +
                   std::log(term_p({0, 3})) + std::log(term_p({0, 1, 3}));
  // The weights in log_sum add up to the 7 terms reported above (2 + 1 + 2 + 1 + 1), so dividing
  // by 7 gives the mean.
  EXPECT_NEAR(j["log_likelihood_per_term"].get<double>(), log_sum / 7, 1e-9);
  EXPECT_NEAR(j["perplexity"].get<double>(), std::exp(-log_sum / 7), 1e-6);
}

TEST_F(Evaluate, ReadableSummary) {
  RunResult r = cli({"evaluate", "--model-dir", "m", "--corpus", "c.ids", "-n", "2"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("c.ids: 5 documents (4 not empty), 7 terms"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("diversity       0.5000"), std::string::npos) << r.out;
  // The row of topic 1: its p(z), then the UMass log(1/2) and the NPMI of a pair that never occurs
  // together, at four decimals.
  EXPECT_NE(r.out.find("    1  0.4000   -0.6931  -1.0000"), std::string::npos) << r.out;
}

TEST_F(Evaluate, CorpusWithoutTermsHasNoLikelihood) {
  // One single-word document and one empty one: neither holds a pair, so there are no terms and no
  // mean to take. The JSON says null, as it has no way to write NaN.
  write_file(dir / "one.ids", "2\n\n");
  RunResult r = cli({"evaluate", "--model-dir", "m", "--corpus", "one.ids", "--format", "json"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["terms"], 0);
  EXPECT_TRUE(j["log_likelihood_per_term"].is_null());
  EXPECT_TRUE(j["perplexity"].is_null());
}

TEST_F(Evaluate, BadCorpusIsReported) {
  write_file(dir / "bad.ids", "0 1\n1 4\n");
  RunResult r = cli({"evaluate", "--model-dir", "m", "--corpus", "bad.ids"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.ids:2:3: word id 4 is outside the vocabulary"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
}

// Raw text for the corpus and for the held-out documents gives the figures
// of the ids that index --vocab makes of it; unknown words are dropped.
TEST_F(Evaluate, RawTextGivesTheFiguresOfItsIds) {
  write_file(dir / "c.txt", "A b\nA c zebra\nb D\n\na B d\n");
  // The last line has no known word and becomes an empty document, which still counts as one.
  write_file(dir / "h.txt", "a b c d\nd c b a a\nzebra\n");
  for (const char* f : {"c", "h"}) {
    RunResult r = cli({"index", "--input", std::string(f) + ".txt", "--corpus", std::string(f) + ".ids",
                       "--vocab", "v", "-q"},
                      dir);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // Confirms that the text maps to exactly the fixture's corpus before the two evaluations are
  // compared.
  ASSERT_EQ(read_file(dir / "c.ids"), "0 1\n0 2\n1 3\n\n0 1 3\n");
  RunResult ids = cli(
      {"evaluate", "--model-dir", "m", "--corpus", "c.ids", "--heldout", "h.ids", "--format", "json"}, dir);
  RunResult text = cli({"evaluate", "--model-dir", "m", "--input", "c.txt", "--heldout-input", "h.txt",
                        "--format", "json"},
                       dir);
  ASSERT_EQ(ids.status, 0) << ids.err;
  ASSERT_EQ(text.status, 0) << text.err;
  auto a = nlohmann::json::parse(ids.out), b = nlohmann::json::parse(text.out);
  EXPECT_EQ(b["corpus"], "c.txt");
  EXPECT_EQ(b["heldout"]["file"], "h.txt");
  // The file names differ by design, so they are checked first and then removed; all the other
  // fields must be equal, with no tolerance.
  a.erase("corpus"), b.erase("corpus");
  a["heldout"].erase("file"), b["heldout"].erase("file");
  EXPECT_EQ(a, b);
}

TEST(EvaluateHelp, StatesTheFormulas) {
  TempDir dir;
  RunResult r = cli({"evaluate", "--help"}, dir);
  EXPECT_EQ(r.status, 0);
  for (const char* f :
       {"UMass     = mean over i<j of log((D(w_i,w_j) + 1) / D(w_i))", "NPMI      = mean over i<j",
        "diversity = distinct words", "perplexity = exp(-log-likelihood per term)"})
    EXPECT_NE(r.out.find(f), std::string::npos) << f;
}

}  // namespace
