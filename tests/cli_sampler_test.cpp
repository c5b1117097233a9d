// btm-cli train --sampler exact|mh and --mh-steps: shown in the help,
// recorded in model.json, kept by a resumed run, and a run of either sampler
// resumed writes the files of one run never stopped.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "synth/planted_corpus.h"
#include "tests/test_support.h"

using namespace testing_support;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

void write_corpus(const TempDir& dir) {
  synth::PlantedConfig cfg;
  cfg.docs = 200;
  cfg.vocab = 300;
  cfg.topics = 5;
  cfg.max_len = 12;
  cfg.seed = 4;
  write_file(dir / "c.ids", synth::to_text(synth::make_planted(cfg)));
}

std::vector<std::string> train(const std::string& dir, int iterations, std::vector<std::string> more) {
  std::vector<std::string> args = {"train",
                                   "--corpus",
                                   "c.ids",
                                   "--model-dir",
                                   dir,
                                   "-k",
                                   "30",
                                   "--seed",
                                   "5",
                                   "--threads",
                                   "3",
                                   "--save-every",
                                   "4",
                                   "--save-state",
                                   "-q",
                                   "-n",
                                   std::to_string(iterations)};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

json meta(const std::string& dir) { return json::parse(read_file(dir + "/model.json")); }

TEST(TrainSampler, HelpShowsTheSamplerAndItsSteps) {
  TempDir dir;
  RunResult r = run_cli({"train", "--help"}, dir);
  EXPECT_EQ(r.status, 0);
  for (const char* shown : {"--sampler TEXT:{exact,mh}=exact", "--mh-steps INT:INT in [1 - 1000000]=4"})
    EXPECT_NE(r.out.find(shown), std::string::npos) << shown << "\n" << r.out;
  RunResult bad = run_cli({"train", "--corpus", "c.ids", "--model-dir", "m", "--sampler", "gibbs"}, dir);
  EXPECT_EQ(bad.status, 2);
}

// model.json names the sampler; the steps only for mh.
TEST(TrainSampler, ModelJsonRecordsTheSamplerAndSteps) {
  TempDir dir;
  write_corpus(dir);
  ASSERT_EQ(run_cli(train("exact", 2, {}), dir).status, 0);
  ASSERT_EQ(run_cli(train("mh", 2, {"--sampler", "mh", "--mh-steps", "6"}), dir).status, 0);
  EXPECT_EQ(meta(dir / "exact")["sampler"], "exact");
  EXPECT_FALSE(meta(dir / "exact").contains("mh_steps"));
  EXPECT_EQ(meta(dir / "mh")["sampler"], "mh");
  EXPECT_EQ(meta(dir / "mh")["mh_steps"], 6);
  EXPECT_FALSE(read_file(dir / "exact/k30.pw_z") == read_file(dir / "mh/k30.pw_z"));
  // summary shows it.
  RunResult text = run_cli({"summary", "--model-dir", "mh"}, dir);
  EXPECT_NE(text.out.find("\nsampler                  mh, 6 steps per term\n"), std::string::npos)
      << text.out;
  RunResult j = run_cli({"summary", "--model-dir", "exact", "--format", "json"}, dir);
  const json s = json::parse(j.out);
  EXPECT_EQ(s["sampler"], "exact");
  EXPECT_TRUE(s["mh_steps"].is_null());
}

// Stopped after 5 of 12 iterations and resumed with only --iterations, a
// run takes its sampler and steps from model.json and ends with the files
// of the run never stopped; model.json without a sampler (as written
// before there was a choice) resumes with the exact sampler.
TEST(TrainSampler, AResumedRunKeepsItsSamplerAndWritesTheFilesOfOneWholeRun) {
  TempDir dir;
  write_corpus(dir);
  struct Case {
    std::string name;
    std::vector<std::string> options;
    bool drop_sampler;
  } cases[] = {
      {"mh", {"--sampler", "mh", "--mh-steps", "3"}, false}, {"exact", {}, false}, {"old", {}, true}};
  for (const Case& c : cases) {
    const std::string whole = c.name + "_whole", part = c.name + "_part";
    ASSERT_EQ(run_cli(train(whole, 12, c.options), dir).status, 0);
    ASSERT_EQ(run_cli(train(part, 5, c.options), dir).status, 0);
    if (c.drop_sampler) {
      json j = meta(dir / part);
      j.erase("sampler");
      write_file(dir / (part + "/model.json"), j.dump(2));
    }
    RunResult r = run_cli({"train", "--resume", part, "--iterations", "7", "--mh-steps", "9"}, dir);
    EXPECT_NE(r.status, 0) << "--mh-steps is a setting of the saved run";
    r = run_cli({"train", "--resume", part, "--iterations", "7"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    auto a = directory_files(dir / whole), b = directory_files(dir / part);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].first, b[i].first);
      EXPECT_TRUE(a[i].second == b[i].second) << c.name << ": " << a[i].first << " differs";
    }
  }
}

}  // namespace
