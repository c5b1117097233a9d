// btm-cli evaluate --heldout, through the built program: a worked example
// on a model small enough to score by hand, the output with and without
// --corpus, bad input, and a model trained on planted topics against a
// uniform model and against shuffled held-out documents.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace testing_support;

namespace {

// K = 2, W = 3: p(z) = (0.6, 0.4); p(w|z=0) = (0.7, 0.2, 0.1),
// p(w|z=1) = (0.1, 0.3, 0.6).
const double kPw[2][3] = {{0.7, 0.2, 0.1}, {0.1, 0.3, 0.6}};

// p(w|d) for the posterior (q, 1 - q).
double p_word(double q, int w) { return q * kPw[0][w] + (1 - q) * kPw[1][w]; }

// h.ids: "0 2" observes 0, so p(z|d) = (0.42, 0.04) / 0.46, and holds out 2;
// "1 0 2 2" observes 1 2, the pair (1,2) gives p(z|d) = (0.012, 0.072) / 0.084
// = (1/7, 6/7), and holds out 0 and 2; the empty and the one-word line add
// nothing. Three words in all.
const char kHeldout[] = "0 2\n\n1\n1 0 2 2\n";
// The three held-out words have probabilities of about 0.1435, 0.1857 and 0.5286. Their logarithms
// sum to about -4.263, so the mean is about -1.421 and the perplexity about 4.14.
const double kLogSum = std::log(p_word(0.42 / 0.46, 2)) + std::log(p_word(1.0 / 7, 0)) +
                       std::log(p_word(1.0 / 7, 2));

class Heldout : public ::testing::Test {
 protected:
  // Trains for a complete model directory, then overwrites the parameters with those of kPw. No
  // vocabulary or size is named, so the ids 0..2 in c.ids are what gives the model three words;
  // the rows written below need that width.
  void SetUp() override {
    write_file(dir / "c.ids", "0 1\n1 2\n0 2 1\n");
    write_file(dir / "h.ids", kHeldout);
    RunResult r = run_cli(
        {"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "2", "--seed", "1", "--quiet"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    write_model_file(dir / "m", "k2.pz", "0.6 0.4 ");
    write_model_file(dir / "m", "k2.pw_z", "0.7 0.2 0.1 \n0.1 0.3 0.6 \n");
  }
  TempDir dir;
};

TEST_F(Heldout, JsonMatchesTheWorkedExample) {
  RunResult r = run_cli({"evaluate", "--model-dir", "m", "--heldout", "h.ids", "--format", "json"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j.size(), 1u) << r.out;  // the held-out figures alone
  const auto& h = j["heldout"];
  EXPECT_EQ(h["file"], "h.ids");
  // Every line counts as a document, including the empty and the one-word one; only the two lines
  // with a held-out half count as scored.
  EXPECT_EQ(h["documents"], 4);
  EXPECT_EQ(h["scored_documents"], 2);
  EXPECT_EQ(h["words"], 3);
  EXPECT_NEAR(h["log_likelihood_per_word"].get<double>(), kLogSum / 3, 1e-12);
  EXPECT_NEAR(h["perplexity"].get<double>(), std::exp(-kLogSum / 3), 1e-9);
}

TEST_F(Heldout, TextMatchesTheWorkedExample) {
  RunResult r = run_cli({"evaluate", "--model-dir", "m", "--heldout", "h.ids"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  char figures[128];
  // Formats the worked figures with the precision the command prints, so the comparison below can
  // cover the whole text and not just parts of it.
  std::snprintf(figures, sizeof figures, "log-likelihood %.4f per held-out word, perplexity %.6g\n",
                kLogSum / 3, std::exp(-kLogSum / 3));
  EXPECT_TRUE(
      same_text(r.out,
                "held-out        h.ids: 4 documents, 2 of them scored (2 words or more), 3 held-out words\n"
                "                " +
                    std::string(figures)));
}

// With --corpus too, the corpus's output is unchanged but for the held-out
// lines after its summary (text) or the "heldout" field (JSON).
TEST_F(Heldout, AddsToTheCorpusOutput) {
  // Three runs: the corpus alone, both inputs, and the held-out file alone. The expected combined
  // text is built from the first and the last, so this test depends on no particular figures.
  RunResult text = run_cli({"evaluate", "--model-dir", "m", "--corpus", "c.ids"}, dir);
  RunResult both_text = run_cli({"evaluate", "--model-dir", "m", "--corpus", "c.ids", "--heldout", "h.ids"},
                                dir);
  RunResult only = run_cli({"evaluate", "--model-dir", "m", "--heldout", "h.ids"}, dir);
  ASSERT_EQ(text.status, 0) << text.err;
  ASSERT_EQ(both_text.status, 0) << both_text.err;
  // Finds the blank line between the summary and the topic table. The match starts at the newline
  // that ends the summary, so inserting at table + 1 puts the held-out lines right after it and
  // keeps the blank line before the table.
  const size_t table = text.out.find("\n\ntopic");
  ASSERT_NE(table, std::string::npos) << text.out;
  std::string want = text.out;
  want.insert(table + 1, only.out);
  EXPECT_TRUE(same_text(both_text.out, want));

  RunResult json = run_cli({"evaluate", "--model-dir", "m", "--corpus", "c.ids", "--format", "json"}, dir);
  RunResult both_json = run_cli(
      {"evaluate", "--model-dir", "m", "--corpus", "c.ids", "--heldout", "h.ids", "--format", "json"}, dir);
  ASSERT_EQ(both_json.status, 0) << both_json.err;
  auto j = nlohmann::json::parse(json.out);
  EXPECT_FALSE(j.contains("heldout"));
  auto jb = nlohmann::json::parse(both_json.out);
  EXPECT_EQ(jb["heldout"]["words"], 3);
  // With the added field removed, the rest must equal the output of the run without --heldout, so
  // scoring held-out documents changes no corpus figure.
  jb.erase("heldout");
  EXPECT_EQ(jb, j);
}

TEST_F(Heldout, NoWordToScoreIsSaidNotPrintedAsNan) {
  // An empty line and two one-word lines: nothing is held out, so the mean over N words would
  // divide by zero.
  write_file(dir / "short.ids", "\n2\n1\n");
  RunResult text = run_cli({"evaluate", "--model-dir", "m", "--heldout", "short.ids"}, dir);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(same_text(
      text.out,
      "held-out        short.ids: 3 documents, 0 of them scored (2 words or more), 0 held-out words\n"
      "                no held-out word to score: no document has 2 words or more\n"));
  RunResult json = run_cli({"evaluate", "--model-dir", "m", "--heldout", "short.ids", "--format", "json"},
                           dir);
  ASSERT_EQ(json.status, 0) << json.err;
  auto h = nlohmann::json::parse(json.out)["heldout"];
  EXPECT_EQ(h["documents"], 3);
  EXPECT_EQ(h["words"], 0);
  // The fields stay present with the value null, so a reader of the JSON can tell "nothing to
  // score" from a missing figure.
  EXPECT_TRUE(h["log_likelihood_per_word"].is_null());
  EXPECT_TRUE(h["perplexity"].is_null());
}

TEST_F(Heldout, ReadsStandardInput) {
  // The same documents through a pipe must give the same perplexity as h.ids does, with "-"
  // reported as the file.
  RunResult r = run_cli({"evaluate", "--model-dir", "m", "--heldout", "-", "--format", "json"}, dir,
                        kHeldout);
  ASSERT_EQ(r.status, 0) << r.err;
  auto h = nlohmann::json::parse(r.out)["heldout"];
  EXPECT_EQ(h["file"], "-");
  EXPECT_NEAR(h["perplexity"].get<double>(), std::exp(-kLogSum / 3), 1e-9);
}

// One failing command line. In the cases below, status 1 goes with input that cannot be opened or
// used, and status 2 with options that are wrong in themselves.
struct BadCase {
  const char* name;
  std::vector<std::string> args;  // after evaluate --model-dir m
  int status;
  // Looked for anywhere in the error output, so a case may give only the part that matters to it.
  std::string message;
};

// GoogleTest finds this overload by the argument's type, so it has to stay in the same namespace
// as BadCase. Without it a failing case would be shown as raw bytes instead of its name.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// Inherits the fixture's model and files, and adds GetParam through WithParamInterface, because
// TestWithParam would bring in a second Test base class.
class HeldoutBad : public Heldout, public ::testing::WithParamInterface<BadCase> {};

TEST_P(HeldoutBad, OneLineAndNoOutput) {
  write_file(dir / "bad.ids", "0 2\n1 3 0\n");
  std::vector<std::string> args = {"evaluate", "--model-dir", "m"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  // Standard input holds a valid document in every case, so the case that names it twice can fail
  // only for naming it twice.
  RunResult r = run_cli(args, dir, "0 1\n");
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  // Also holds where --corpus is good and only the held-out file is bad: the corpus figures must
  // not be printed before the held-out ids have been read.
  EXPECT_TRUE(r.out.empty()) << r.out;
}

// The file v in the last case is not created by the fixture. Status 2 with a message about the
// options shows that their combination is checked before the vocabulary is opened.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeldoutBad,
    ::testing::Values(
        BadCase{"id_outside_the_model",
                {"--heldout", "bad.ids"},
                1,
                "btm-cli evaluate: bad.ids:2:3: word id 3 is outside the vocabulary: ids lie in 0..2"},
        BadCase{"id_outside_the_model_with_corpus",
                {"--corpus", "c.ids", "--heldout", "bad.ids"},
                1,
                "bad.ids:2:3: word id 3 is outside the vocabulary"},
        BadCase{"missing_file", {"--heldout", "none.ids"}, 1, "cannot open none.ids: No such file"},
        BadCase{"no_input", {}, 2, "--corpus or --heldout is required"},
        BadCase{"standard_input_twice",
                {"--corpus", "-", "--heldout", "-"},
                2,
                "standard input (-) is named twice"},
        BadCase{"vocab_without_corpus",
                {"--heldout", "h.ids", "--vocab", "v"},
                2,
                "--vocab needs --corpus, --input or --heldout-input"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeldoutHelp, StatesTheDefinition) {
  TempDir dir;
  RunResult r = run_cli({"evaluate", "--help"}, dir);
  EXPECT_EQ(r.status, 0);
  // The second text spans a line break, so rewrapping the help at that place fails this test even
  // if the words stay the same.
  for (const char* f : {"--heldout FILE", "words at even\npositions (0, 2, 4, ...) are the observed half",
                        "log p(w|d) = log sum_k p(z=k|d) * p(w|z=k)",
                        "held-out perplexity = exp(-(1/N) sum over the N held-out words"})
    EXPECT_NE(r.out.find(f), std::string::npos) << f << "\n" << r.out;
}

// Planted corpora: 5 topics, each owning 40 of the 200 words.
const int kW = 200;

// Writes a generated corpus to the file and returns its text. The result is checked with EXPECT
// because GoogleTest's ASSERT macros cannot be used in a function that returns a value.
std::string synth(const TempDir& dir, const std::string& name, int docs, int seed) {
  RunResult r = run_program({BTM_SYNTH_EXE, "--docs", std::to_string(docs), "--vocab", std::to_string(kW),
                             "--topics", "5", "--min-len", "4", "--max-len", "20", "--seed",
                             std::to_string(seed), "-o", name},
                            dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return read_file(dir / name);
}

// The same words with each one moved to a random document, every
// document keeping its length: held-out halves no longer follow the
// observed ones.
std::string shuffled(const std::string& corpus, unsigned seed) {
  // The corpus is taken apart into document lengths and one flat list of words, so the words can
  // be mixed without touching the lengths. An empty line is kept as length 0.
  std::vector<size_t> lengths;
  std::vector<int> words;
  std::istringstream lines(corpus);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream ids(line);
    size_t n = 0;
    for (int w; ids >> w; ++n) words.push_back(w);
    lengths.push_back(n);
  }
  // The seed fixes the generator, but the order std::shuffle makes from it may differ between
  // standard libraries, so the tests should not rely on an exact perplexity for shuffled text.
  std::mt19937 rng(seed);
  std::shuffle(words.begin(), words.end(), rng);
  std::string out;
  size_t at = 0;
  // Deals the words back out in order. The lengths add up to words.size(), so the index ends
  // exactly at the end: lengths 2, 0, 1 with words 5 7 9 give "5 7", an empty line and "9".
  for (size_t n : lengths) {
    for (size_t i = 0; i < n; ++i) out += (i ? " " : "") + std::to_string(words[at++]);
    out += "\n";
  }
  return out;
}

double heldout_perplexity(const TempDir& dir, const std::string& model, const std::string& file) {
  RunResult r = run_cli({"evaluate", "--model-dir", model, "--heldout", file, "--format", "json"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  auto h = nlohmann::json::parse(r.out)["heldout"];
  // Guards the comparisons below: a perplexity over a few words could pass or fail by chance.
  EXPECT_GT(h["words"].get<int>(), 1000);
  return h["perplexity"].get<double>();
}

TEST(HeldoutPlanted, TrainedModelPredictsHeldOutHalvesOfItsTopics) {
  TempDir dir;
  // Training and held-out documents come from different seeds, so the model is scored on documents
  // it was not trained on.
  synth(dir, "train.ids", 600, 1);
  const std::string held = synth(dir, "held.ids", 200, 2);
  write_file(dir / "shuffled.ids", shuffled(held, 3));
  // The vocabulary size is given outright so that a word which happens to be absent from train.ids
  // still has an id in the model; otherwise held.ids could be refused for an id outside the
  // vocabulary.
  RunResult t = run_cli({"train", "--corpus", "train.ids", "--model-dir", "m", "-k", "5", "-n", "100",
                         "--vocab-size", std::to_string(kW), "--seed", "4", "--quiet"},
                        dir);
  ASSERT_EQ(t.status, 0) << t.err;
  // The same model directory with every p(w|z) uniform.
  RunResult u = run_cli({"train", "--corpus", "train.ids", "--model-dir", "u", "-k", "5", "-n", "0",
                         "--vocab-size", std::to_string(kW), "--seed", "4", "--quiet"},
                        dir);
  ASSERT_EQ(u.status, 0) << u.err;
  // 0.005 is 1/200, so each of the five rows sums to 1. They replace the p(w|z) of a model trained
  // for no iterations, which serves only to supply the other files of the directory.
  std::string row;
  for (int w = 0; w < kW; ++w) row += "0.005 ";
  std::string pw;
  for (int k = 0; k < 5; ++k) pw += row + "\n";
  write_model_file(dir / "u", "k5.pw_z", pw);

  const double trained = heldout_perplexity(dir, "m", "held.ids");
  const double uniform = heldout_perplexity(dir, "u", "held.ids");
  const double mixed = heldout_perplexity(dir, "m", "shuffled.ids");
  // With equal rows the topic posterior has no influence: every word gets 1/200 whatever was
  // observed, so the perplexity is the vocabulary size itself, up to rounding.
  EXPECT_NEAR(uniform, kW, 1e-6);
  // A topic's 40 Zipf-weighted words have a perplexity near 25. In the
  // shuffled documents the observed half points at topics the held-out
  // half does not come from (often worse than uniform: the posterior is
  // sure of the wrong topic).
  EXPECT_LT(trained, 0.25 * kW) << trained;
  // Both figures come from the same model and the same collection of words; only which words share
  // a document differs. The gap therefore measures what the observed half tells about the held-out
  // half.
  EXPECT_LT(trained, 0.5 * mixed) << trained << " vs shuffled " << mixed;
}

}  // namespace
