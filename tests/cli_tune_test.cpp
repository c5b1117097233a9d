// btm-cli tune through the built program: on a corpus planted from 8
// topics, tune over 2, 4, 8 and 16 picks 8, and its table and its JSON show
// the same figures and the same pick; bad options and input are named, and
// a failed run leaves an earlier output whole.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "synth/planted_corpus.h"
#include "tests/test_support.h"

using namespace testing_support;

namespace {

// 2000 documents of 5 to 15 words, each from one of 8 topics of 30 words.
std::string planted_8() {
  synth::PlantedConfig c;
  c.docs = 2000;
  c.vocab = 240;
  c.topics = 8;
  c.min_len = 5;
  c.max_len = 15;
  c.seed = 11;
  return synth::to_text(synth::make_planted(c));
}

std::string fixed(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// With seed 5 the chain of every K finds the planted topics that it can
// hold: K 8 and 16 predict the held-out words equally well (16 is within
// 0.1% of 8), fewer topics far worse; the pick is 8. (With other seeds the
// chain of K 8 can settle with two planted topics in one and one split in
// two; its held-out perplexity is then clearly higher and a larger K is
// picked.)
TEST(CliTune, PicksThePlantedNumberOfTopicsAndTheTableAgreesWithTheJson) {
  TempDir dir;
  write_file(dir / "c.ids", planted_8());
  const std::vector<std::string> run = {"tune",     "--corpus",     "c.ids", "--topics",
                                        "2,4,8,16", "--iterations", "150",   "--seed",
                                        "5",        "--threads",    "2"};
  std::vector<std::string> as_json = run;
  as_json.insert(as_json.end(), {"--format", "json", "-o", "t.json"});
  RunResult j = run_cli(as_json, dir);
  ASSERT_EQ(j.status, 0) << j.err;
  EXPECT_EQ(j.out, "");
  const nlohmann::json t = nlohmann::json::parse(read_file(dir / "t.json"));
  EXPECT_EQ(t["pick"], 8) << t.dump(1);
  EXPECT_EQ(t["seed"], 5);
  EXPECT_EQ(t["train_documents"], 1800);
  EXPECT_EQ(t["heldout_documents"], 200);
  const auto& rows = t["rows"];
  ASSERT_EQ(rows.size(), 4u);
  std::vector<int> ks;
  for (const auto& r : rows) ks.push_back(r["topics"]);
  EXPECT_EQ(ks, (std::vector<int>{2, 4, 8, 16}));
  // Too few topics predict clearly worse; 8 is the best within 1%.
  const double p2 = rows[0]["heldout_perplexity"], p4 = rows[1]["heldout_perplexity"],
               p8 = rows[2]["heldout_perplexity"], p16 = rows[3]["heldout_perplexity"];
  EXPECT_GT(p2, 1.5 * p4);
  EXPECT_GT(p4, 1.5 * p8);
  EXPECT_LT(std::fabs(p8 - p16), 0.01 * std::min(p8, p16));
  // K 8's topics are the planted ones: no word shared among their top 25
  // (each planted topic has 30 words); 16 topics repeat each other's.
  EXPECT_EQ(rows[2]["diversity"], 1.0);
  EXPECT_LT(rows[3]["diversity"].get<double>(), 0.7);
  EXPECT_GT(rows[2]["npmi"].get<double>(), rows[1]["npmi"].get<double>());
  EXPECT_NE(t["reason"].get<std::string>().find("K=8"), std::string::npos) << t["reason"];

  RunResult text = run_cli(run, dir);
  ASSERT_EQ(text.status, 0) << text.err;
  std::istringstream lines(text.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "topics  heldout_perplexity      npmi  diversity   seconds");
  for (const auto& r : rows) {
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream cells(line);
    std::string k, perplexity, npmi, diversity, seconds;
    cells >> k >> perplexity >> npmi >> diversity >> seconds;
    EXPECT_EQ(k, std::to_string(r["topics"].get<int>()));
    EXPECT_EQ(perplexity, fixed("%.4f", r["heldout_perplexity"])) << line;
    EXPECT_EQ(npmi, fixed("%.4f", r["npmi"])) << line;
    EXPECT_EQ(diversity, fixed("%.4f", r["diversity"])) << line;
  }
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "pick: " + t["reason"].get<std::string>());
  EXPECT_FALSE(std::getline(lines, line)) << "nothing after the pick";
  // Standard error: the seed, the split, one line per K.
  EXPECT_EQ(
      text.err.rfind("btm-cli tune: seed 5\nbtm-cli tune: 1800 documents to train on, 200 held out", 0), 0u)
      << text.err;
  EXPECT_NE(text.err.find("btm-cli tune: K=16: held-out perplexity " + fixed("%.4f", p16)),
            std::string::npos)
      << text.err;
}

// With seed 1 the first chain of K 8 settles with two planted topics in
// one (its top words repeat, its held-out perplexity is higher); of eight
// chains, the one of the highest training likelihood holds all eight.
TEST(CliTune, RestartsFindTheChainThatHoldsEveryPlantedTopic) {
  TempDir dir;
  write_file(dir / "c.ids", planted_8());
  auto row_of = [&](const char* restarts) {
    RunResult r = run_cli({"tune", "--corpus", "c.ids", "--topics", "8", "--iterations", "150", "--seed",
                           "1", "--threads", "2", "--restarts", restarts, "--format", "json", "--quiet"},
                          dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["restarts"], std::stoi(restarts));
    return j["rows"][0];
  };
  const nlohmann::json one = row_of("1"), eight = row_of("8");
  EXPECT_LT(one["diversity"].get<double>(), 0.95) << one;
  EXPECT_EQ(eight["diversity"], 1.0) << eight;
  EXPECT_LT(eight["heldout_perplexity"].get<double>(), 0.9 * one["heldout_perplexity"].get<double>());
}

TEST(CliTune, BadOptionsAndInputAreNamedAndLeaveTheOutputAlone) {
  TempDir dir;
  write_file(dir / "c.ids", "0 1 2\n1 2 3\n2 3 4\n3 4 5\n");
  write_file(dir / "bad.ids", "0 1\n2 x\n");
  write_file(dir / "out.txt", "earlier");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"--corpus", "c.ids"}, 2, "--topics is required"},
      {{"--corpus", "c.ids", "--topics", "2,3,2"}, 2, "--topics names 2 twice"},
      {{"--corpus", "c.ids", "--topics", "2,0"}, 2, "--topics"},
      {{"--corpus", "c.ids", "--topics", "2", "--heldout-share", "0"},
       2,
       "--heldout-share must lie above 0"},
      {{"--corpus", "c.ids", "--topics", "2", "--heldout-share", "1"},
       2,
       "--heldout-share must lie above 0"},
      {{"--corpus", "c.ids", "--topics", "2", "--format", "xml"}, 2, "--format"},
      {{"--corpus", "out.txt", "--topics", "2"}, 2, "out.txt"},
      {{"--corpus", "bad.ids", "--topics", "2"}, 1, "bad.ids:2:"},
      {{"--corpus", "c.ids", "--topics", "2", "--vocab-size", "3"},
       1,
       "c.ids:2:5: word id 3 is outside the vocabulary"},
      {{"--corpus", "none.ids", "--topics", "2"}, 1, "none.ids"},
      {{"--corpus", "c.ids", "--topics", "2,1", "--background"},
       2,
       "--background needs every K of --topics to be 2 or more"},
      {{"--corpus", "c.ids", "--topics", "2", "--background-share", "0.5"},
       2,
       "--background-share requires --background"},
      {{"--corpus", "c.ids", "--topics", "2", "--optimize-priors", "-1"}, 2, "--optimize-priors"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"tune", "--iterations", "2", "-o", "out.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_cli(args, dir);
    EXPECT_EQ(r.status, c.status) << c.message << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir / "out.txt"), "earlier") << c.message;
  }
  RunResult ok = run_cli({"tune", "--iterations", "2", "--corpus", "c.ids", "--topics", "2,1", "--seed",
                          "1", "--quiet", "-o", "out.txt"},
                         dir);
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.err, "btm-cli tune: seed 1\n");
  EXPECT_EQ(read_file(dir / "out.txt").rfind("topics  heldout_perplexity", 0), 0u);
  // The learned beta and the background topic reach the models: each
  // changes the figures of the same seed.
  std::vector<std::string> seen;
  for (std::vector<std::string> extra : {std::vector<std::string>{},
                                         {"--background"},
                                         {"--background", "--background-share", "0.6"},
                                         {"--optimize-priors", "1", "--optimize-burn-in", "0"}}) {
    std::vector<std::string> args = {"tune", "--iterations", "5", "--corpus", "c.ids",    "--topics",
                                     "3",    "--seed",       "1", "--quiet",  "--format", "json"};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = run_cli(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    auto row = nlohmann::json::parse(r.out)["rows"][0];
    row.erase("seconds");
    for (const std::string& before : seen) EXPECT_NE(row.dump(), before) << extra.size();
    seen.push_back(row.dump());
  }
}

}  // namespace
