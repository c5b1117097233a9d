// Resuming a saved run through the built program: a run stopped (or killed)
// after a checkpoint and resumed writes exactly the files of a run never
// stopped; a resume that cannot continue the run says why.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "synth/planted_corpus.h"
#include "tests/test_support.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::string corpus_text(int docs) {
  synth::PlantedConfig cfg;
  cfg.docs = docs;
  cfg.vocab = 400;
  cfg.topics = 6;
  cfg.min_len = 0;
  cfg.max_len = 15;
  cfg.seed = 21;
  return synth::to_text(synth::make_planted(cfg));
}

std::vector<std::string> train(const std::string& dir, int iterations, int threads, int K = 300,
                               const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"train",
                                   "--corpus",
                                   "c.ids",
                                   "--vocab",
                                   "v",
                                   "--model-dir",
                                   dir,
                                   "-k",
                                   std::to_string(K),
                                   "--seed",
                                   "9",
                                   "--threads",
                                   std::to_string(threads),
                                   "--save-every",
                                   "3",
                                   "--save-state",
                                   "-q",
                                   "-n",
                                   std::to_string(iterations)};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

std::string vocab_text(int words) {
  std::string v;
  for (int i = 0; i < words; ++i) v += std::to_string(i) + "\tw" + std::to_string(i) + "\t1\n";
  return v;
}

int iterations_done(const std::string& dir) {
  return nlohmann::json::parse(read_file(dir + "/model.json"))["iterations_done"].get<int>();
}

void expect_same_files(const std::string& a, const std::string& b) {
  auto fa = directory_files(a), fb = directory_files(b);
  ASSERT_EQ(fa.size(), fb.size());
  for (size_t i = 0; i < fa.size(); ++i) {
    EXPECT_EQ(fa[i].first, fb[i].first);
    EXPECT_TRUE(fa[i].second == fb[i].second) << fa[i].first << " differs";
  }
}

// Stopped after 6 of 14 iterations and resumed for 8 more, on one thread and
// on three: the model files, the state and model.json are those of the run
// never stopped. 300 topics: two-byte labels.
TEST(Resume, AStoppedRunResumedWritesTheFilesOfOneWholeRun) {
  TempDir dir;
  write_file(dir / "c.ids", corpus_text(150));
  write_file(dir / "v", vocab_text(400));
  for (int threads : {1, 3}) {
    const std::string whole = "whole" + std::to_string(threads), part = "part" + std::to_string(threads);
    ASSERT_EQ(run_cli(train(whole, 14, threads), dir).status, 0);
    ASSERT_EQ(run_cli(train(part, 6, threads), dir).status, 0);
    RunResult r = run_cli({"train", "--resume", part, "--iterations", "8"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("resuming after iteration 6 of " + part), std::string::npos) << r.err;
    expect_same_files(dir / whole, dir / part);
  }
}

// A resume for no iterations (what a run killed past its last save is
// resumed with first, to see where it stands) leaves the state as it was:
// resumed again afterwards, the run still ends with the files of one whole
// run, on several threads too.
TEST(Resume, AResumeForNoIterationsKeepsTheState) {
  TempDir dir;
  write_file(dir / "c.ids", corpus_text(150));
  write_file(dir / "v", vocab_text(400));
  for (int threads : {1, 3}) {
    const std::string whole = "whole" + std::to_string(threads), part = "part" + std::to_string(threads);
    ASSERT_EQ(run_cli(train(whole, 14, threads), dir).status, 0);
    ASSERT_EQ(run_cli(train(part, 6, threads), dir).status, 0);
    const std::string state = read_file(dir / (part + "/k300.state"));
    RunResult r = run_cli({"train", "--resume", part, "--iterations", "0"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / (part + "/k300.state")), state) << threads << " threads";
    r = run_cli({"train", "--resume", part, "--iterations", "8"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    expect_same_files(dir / whole, dir / part);
  }
}

// A run that learns beta and has a background topic, of either sampler,
// stopped between two fits of beta and resumed: the files (model.json's
// learned beta too) are those of the run never stopped.
TEST(Resume, ARunOfLearnedPriorsAndABackgroundResumesAsOneWholeRun) {
  TempDir dir;
  write_file(dir / "c.ids", corpus_text(150));
  write_file(dir / "v", vocab_text(400));
  for (const char* sampler : {"exact", "mh"})
    for (int threads : {1, 3}) {
      const std::vector<std::string> extra = {"--sampler",          sampler, "--optimize-priors", "4",
                                              "--optimize-burn-in", "3",     "--background"};
      const std::string run = std::string(sampler) + std::to_string(threads);
      ASSERT_EQ(run_cli(train("whole" + run, 14, threads, 20, extra), dir).status, 0);
      ASSERT_EQ(run_cli(train("part" + run, 6, threads, 20, extra), dir).status, 0);
      RunResult r = run_cli({"train", "--resume", "part" + run, "--iterations", "8"}, dir);
      ASSERT_EQ(r.status, 0) << r.err;
      expect_same_files(dir / ("whole" + run), dir / ("part" + run));
      const auto meta = nlohmann::json::parse(read_file(dir / ("whole" + run + "/model.json")));
      EXPECT_NE(meta["beta_learned"].get<double>(), 0.1) << run;
      EXPECT_EQ(meta["background_topic"], 0) << run;
    }
}

// Killed anywhere after its first checkpoint, a run resumed from what the
// directory holds ends with the files of the run never killed; also one
// that learns beta every 5 iterations, with a background topic.
TEST(Resume, AKilledRunResumedWritesTheFilesOfOneWholeRun) {
  TempDir dir;
  write_file(dir / "c.ids", corpus_text(400));
  write_file(dir / "v", vocab_text(400));
  const int total = 60;
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{},
        std::vector<std::string>{"--optimize-priors", "5", "--optimize-burn-in", "10", "--background"}}) {
    const std::string whole = "whole" + std::to_string(extra.size());
    ASSERT_EQ(run_cli(train(whole, total, 2, 20, extra), dir).status, 0);
    for (int trial = 0; trial < 3; ++trial) {
      const std::string part = "killed" + std::to_string(trial) + "_" + std::to_string(extra.size());
      pid_t pid = start_cli(train(part, total, 2, 20, extra), dir.path());
      for (int i = 0; i < 2000 && !file_exists(dir / (part + "/model.json")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::this_thread::sleep_for(std::chrono::milliseconds(trial * 37));
      kill(pid, SIGKILL);
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(file_exists(dir / (part + "/model.json"))) << "trial " << trial;
      // A save cut by the kill is finished by the next reader; the resume
      // adds what the run still had to do.
      ASSERT_EQ(run_cli({"topics", "--model-dir", part}, dir).status, 0);
      const int done = iterations_done(dir / part);
      RunResult r = run_cli({"train", "--resume", part, "--iterations", std::to_string(total - done), "-q"},
                            dir);
      ASSERT_EQ(r.status, 0) << "trial " << trial << ": " << r.err;
      expect_same_files(dir / whole, dir / part);
    }
  }
}

// A run saved before model.json recorded the corpus digest resumes as it
// did, checked by its counts only, and the user is told so.
TEST(Resume, ARunWithoutACorpusDigestResumesAndSaysWhatWasChecked) {
  TempDir dir;
  write_file(dir / "c.ids", corpus_text(60));
  write_file(dir / "v", vocab_text(400));
  ASSERT_EQ(run_cli(train("m", 2, 1, 5), dir).status, 0);
  std::string meta = read_file(dir / "m/model.json");
  const size_t at = meta.find("  \"corpus_digest\"");
  ASSERT_NE(at, std::string::npos);
  meta.erase(at, meta.find('\n', at) - at + 1);
  write_file(dir / "m/model.json", meta);
  RunResult r = run_cli({"train", "--resume", "m", "-n", "1"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.err.find("m/model.json records no corpus digest (saved by an earlier btm-cli): only the counts of "
                 "documents and tokens tell that "),
      std::string::npos)
      << r.err;
}

TEST(Resume, WhatCannotBeResumedIsSaid) {
  TempDir dir;
  write_file(dir / "c.ids", corpus_text(60));
  write_file(dir / "other.ids", corpus_text(61));
  write_file(dir / "v", vocab_text(400));
  // As many documents and tokens, other words: every id shifted by one, or
  // two documents' lines swapped.
  {
    std::string shifted, line;
    std::istringstream in(corpus_text(60));
    while (std::getline(in, line)) {
      std::istringstream ids(line);
      std::string out;
      for (int id; ids >> id;) out += std::to_string((id + 1) % 400) + " ";
      shifted += out + "\n";
    }
    write_file(dir / "shifted.ids", shifted);
    std::vector<std::string> lines;
    std::istringstream again(corpus_text(60));
    while (std::getline(again, line)) lines.push_back(line);
    size_t a = 0, b = 1;
    while (lines[b] == lines[a]) ++b;
    std::swap(lines[a], lines[b]);
    std::string swapped;
    for (const std::string& l : lines) swapped += l + "\n";
    write_file(dir / "swapped.ids", swapped);
  }
  ASSERT_EQ(run_cli(train("m", 3, 1), dir).status, 0);
  ASSERT_EQ(run_cli({"train", "--corpus", "c.ids", "--model-dir", "plain", "-k", "3", "-n", "2", "-q"}, dir)
                .status,
            0);
  std::string state = read_file(dir / "m/k300.state");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"--resume", "m"}, 2, "--resume needs --iterations N, the number of iterations to add"},
      {{"--resume", "m", "-n", "2", "--topics", "4"}, 2, "--topics excludes --resume"},
      {{"--resume", "m", "-n", "2", "--model-dir", "x"}, 2, "--model-dir excludes --resume"},
      {{"--resume", "plain", "-n", "2"},
       1,
       "cannot resume plain: it holds no sampler state (train with --save-state to make a run resumable)"},
      {{"--resume", "none", "-n", "2"}, 1, "cannot resume none: it is not a model directory"},
      {{"--resume", "m", "-n", "2", "--corpus", "other.ids"},
       1,
       "other.ids is not the corpus of the run in m: it holds 61 documents"},
      {{"--resume", "m", "-n", "2", "--corpus", "shifted.ids"},
       1,
       "shifted.ids is not the corpus of the run in m: its documents and tokens are as many, but their words "
       "differ"},
      {{"--resume", "m", "-n", "2", "--corpus", "swapped.ids"},
       1,
       "swapped.ids is not the corpus of the run in m: its documents and tokens are as many, but their words "
       "differ"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"train"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_cli(args, dir);
    EXPECT_EQ(r.status, c.status) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A state file that is not the one model.json records is named.
  write_file(dir / "m/k300.state", state.substr(0, state.size() - 1));
  RunResult r = run_cli({"train", "--resume", "m", "-n", "2"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("m/k300.state does not belong to the model.json beside it"), std::string::npos)
      << r.err;
}

}  // namespace
