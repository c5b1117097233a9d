// The model directory under faults, through the built program: kills at
// random moments of a run that saves after every iteration, a rename that
// fails in the middle of a save, and two trains on one directory. Each must
// leave a complete model (the earlier one or the new one) or a clear error,
// never a mix.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "store/checksum.h"
#include "tests/test_support.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::string corpus_text() {
  std::string text;
  for (int d = 0; d < 60; ++d) {
    for (int i = 0; i < 8; ++i) text += std::to_string((d * 5 + i * 7) % 40) + " ";
    text += "\n";
  }
  return text;
}

// True when both model files are the ones model.json records.
bool files_belong_together(const std::string& dir) {
  nlohmann::json j = nlohmann::json::parse(read_file(dir + "/model.json"));
  for (const char* key : {"pz", "pw_z"}) {
    const std::string text = read_file(dir + "/" + j["files"][key]["name"].get<std::string>());
    store::Checksum sum;
    sum.add(text.data(), text.size());
    if (sum.hex() != j["files"][key]["fnv1a64"] || sum.bytes() != j["files"][key]["bytes"]) return false;
  }
  return true;
}

std::vector<std::string> temporaries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.find(".tmp-") != std::string::npos || n == ".btm-commit") names.push_back(n);
  }
  return names;
}

// dir/c.vocab: a vocabulary of the corpus's 40 word ids.
void write_vocab(const TempDir& dir) {
  std::string vocab;
  for (int w = 0; w < 40; ++w) vocab += std::to_string(w) + "\tword" + std::to_string(w) + "\t1\n";
  write_file(dir / "c.vocab", vocab);
}

// A train into dir/m that saves after every iteration.
std::vector<std::string> train_args(int iterations, int seed = 5) {
  return {"train",
          "--corpus",
          "c.ids",
          "--model-dir",
          "m",
          "-k",
          "3",
          "--seed",
          std::to_string(seed),
          "--save-every",
          "1",
          "--threads",
          "1",
          "-q",
          "-n",
          std::to_string(iterations)};
}

// Starts the train `args` in `dir` and kills it once a first model is
// there, at a moment that `trial` picks: at the run's start, in a sweep, or
// in the middle of a save.
void kill_during_run(const std::vector<std::string>& args, const TempDir& dir, int trial) {
  pid_t pid = start_cli(args, dir.path());
  for (int i = 0; i < 1000 && !file_exists(dir / "m/model.json"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::microseconds(trial * 7919 % 40000));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

// Killed at any moment of a run that saves after every iteration, the
// directory always holds a model that loads (or none yet), and the next
// train there finishes or clears what the killed one left.
TEST(ModelDirFaults, KillAtAnyMomentLeavesALoadableModel) {
  TempDir dir;
  write_file(dir / "c.ids", corpus_text());
  for (int trial = 0; trial < 24; ++trial) {
    kill_during_run(train_args(100000), dir, trial);
    ASSERT_TRUE(file_exists(dir / "m/model.json")) << "trial " << trial;
    // infer first finishes a save that the kill interrupted; then the files
    // are those that model.json records.
    RunResult r = run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "-o", "-"}, dir);
    ASSERT_EQ(r.status, 0) << "trial " << trial << ": " << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 60) << "trial " << trial;
    EXPECT_TRUE(files_belong_together(dir / "m")) << "trial " << trial;
  }
  RunResult r = run_cli(train_args(2), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(temporaries(dir / "m").empty());
}

// A rename that fails in the middle of a save is reported; the directory is
// not used in its mixed state, and once the obstacle is gone the next use
// completes the save.
TEST(ModelDirFaults, FailedRenameIsReportedAndCompletedLater) {
  TempDir dir;
  write_file(dir / "c.ids", corpus_text());
  ASSERT_EQ(run_cli(train_args(1), dir).status, 0);
  const std::string old_pz = read_file(dir / "m/k3.pz");
  // p(w|z) cannot be replaced while a non-empty directory stands in its place.
  fs::rename(dir / "m/k3.pw_z", dir / "pw_z.saved");
  fs::create_directories(dir / "m/k3.pw_z/x");
  RunResult failed = run_cli(train_args(3, 6), dir);
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("cannot replace m/k3.pw_z"), std::string::npos) << failed.err;
  EXPECT_NE(read_file(dir / "m/k3.pz"), old_pz);  // renamed before the failure

  RunResult blocked = run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "-o", "-"}, dir);
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.err.find("an interrupted save left m unfinished"), std::string::npos) << blocked.err;

  fs::remove_all(dir / "m/k3.pw_z");
  RunResult done = run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "-o", "-"}, dir);
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_TRUE(temporaries(dir / "m").empty());
  EXPECT_NE(read_file(dir / "m/model.json").find("\"seed\": 6"), std::string::npos);
}

// What a save killed before its commit leaves: a temporary of every file of
// the directory, the state and the vocabulary among them. The next train
// removes each of them and nothing else: another command's output in the
// directory (infer's k3.pz_d) and files of the user's stay.
TEST(ModelDirFaults, NextTrainRemovesTheTemporariesOfEveryModelFile) {
  TempDir dir;
  write_file(dir / "c.ids", corpus_text());
  write_vocab(dir);
  std::vector<std::string> args = train_args(2);
  for (const char* a : {"--save-state", "--vocab", "c.vocab"}) args.push_back(a);
  ASSERT_EQ(run_cli(args, dir).status, 0);
  const std::vector<std::string> left = {".k3.pz.tmp-a1",     ".k3.pw_z.tmp-b2",    ".k3.state.tmp-c3",
                                         ".vocab.txt.tmp-d4", ".model.json.tmp-e5", "..btm-commit.tmp-f6",
                                         ".k12.state.tmp-g7"};
  const std::vector<std::string> kept = {".k3.pz_d.tmp-h8", "notes.tmp-i9", ".c.ids.tmp-j0"};
  for (const std::string& n : left) write_file(dir / ("m/" + n), "x");
  for (const std::string& n : kept) write_file(dir / ("m/" + n), "x");
  ASSERT_EQ(run_cli(args, dir).status, 0);
  std::vector<std::string> found = temporaries(dir / "m");
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
}

// Killed in the middle of its saves with the state and the vocabulary, a
// run leaves temporaries of any of its files; the next train there removes
// them all.
TEST(ModelDirFaults, KilledSavesWithStateAndVocabularyLeaveNothingBehind) {
  TempDir dir;
  std::string text;
  for (int d = 0; d < 3000; ++d) {
    for (int i = 0; i < 8; ++i) text += std::to_string((d * 5 + i * 7) % 40) + " ";
    text += "\n";
  }
  write_file(dir / "c.ids", text);
  write_vocab(dir);
  std::vector<std::string> args = train_args(100000);
  for (const char* a : {"--save-state", "--vocab", "c.vocab"}) args.push_back(a);
  for (int trial = 0; trial < 8; ++trial) {
    kill_during_run(args, dir, trial);
  }
  std::vector<std::string> last = train_args(1);
  for (const char* a : {"--save-state", "--vocab", "c.vocab"}) last.push_back(a);
  RunResult r = run_cli(last, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(temporaries(dir / "m").empty());
}

// No command writes its output over a file of the model it reads: each of
// the directory's files (the vocabulary and the state among them, which
// some commands do not read) is refused as --output, and stays as it was.
TEST(ModelDirFaults, AnOutputOverAModelFileIsRefused) {
  TempDir dir;
  write_file(dir / "c.ids", corpus_text());
  write_vocab(dir);
  std::vector<std::string> args = train_args(2);
  for (const char* a : {"--save-state", "--vocab", "c.vocab"}) args.push_back(a);
  ASSERT_EQ(run_cli(args, dir).status, 0);
  const struct {
    const char* file;
    const char* label;
  } files[] = {{"k3.pz", "the p(z) file"},
               {"k3.pw_z", "the p(w|z) file"},
               {"vocab.txt", "the model's vocabulary"},
               {"k3.state", "the sampler state"},
               {"model.json", "model.json"},
               {".btm-commit", "the model directory's journal"},
               {".btm-train.lock", "the model directory's train lock"}};
  write_file(dir / "m/.btm-commit", "");  // as a save in progress leaves it
  for (const auto& f : files) {
    const std::string target = std::string("m/") + f.file;
    const std::string before = read_file(dir / target);
    const std::vector<std::vector<std::string>> commands = {
        {"report", "--model-dir", "m", "--output", target},
        {"infer", "--model-dir", "m", "--corpus", "c.ids", "--output", target}};
    for (const auto& command : commands) {
      RunResult r = run_cli(command, dir);
      EXPECT_EQ(r.status, 2) << command[0] << " " << target;
      EXPECT_NE(r.err.find(std::string(f.label) + " and --output name the same file"), std::string::npos)
          << r.err;
      EXPECT_EQ(read_file(dir / target), before) << command[0] << " " << target;
    }
    // index, which reads no model but may read this one's vocabulary, and
    // infer with another model: a file of a model directory is never their
    // output either.
    ASSERT_EQ(run_cli({"train", "--corpus", "c.ids", "--model-dir", "m2", "-k", "2", "-n", "1", "-q"}, dir)
                  .status,
              0);
    write_file(dir / "in.txt", "some text\n");
    const std::vector<std::vector<std::string>> others = {
        {"index", "--input", "in.txt", "--vocab", "m/vocab.txt", "--corpus", target},
        {"infer", "--model-dir", "m2", "--corpus", "c.ids", "--output", target}};
    for (const auto& command : others) {
      RunResult r = run_cli(command, dir);
      EXPECT_EQ(r.status, 2) << command[0] << " " << target << ": " << r.err;
      // (index's --vocab m/vocab.txt as its --corpus: the two name one file.)
      const bool same = command[0] == "index" && target == "m/vocab.txt";
      EXPECT_NE(r.err.find(same ? "--vocab and --corpus name the same file"
                                : "names " + target + ", a file of the model in m: write it elsewhere"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(read_file(dir / target), before) << command[0] << " " << target;
    }
  }
}

// Inside a model directory the tools replace only files of their own: a
// model file that is a symbolic link (to a FIFO outside) or a planted lock
// link is refused and nothing is written or created through it; a crafted
// journal that would rename one of the directory's files over another is
// refused, and the model stays whole.
TEST(ModelDirFaults, LinksAndCraftedJournalsAreRefused) {
  TempDir dir;
  write_file(dir / "c.ids", corpus_text());
  ASSERT_EQ(run_cli(train_args(1), dir).status, 0);
  const std::string meta = read_file(dir / "m/model.json");

  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::remove(dir / "m/k3.pz");
  fs::create_symlink(dir / "fifo", dir / "m/k3.pz");
  RunResult r = run_cli(train_args(1), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("m/k3.pz is not a regular file (a symbolic link)"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "m/k3.pz"));
  EXPECT_EQ(read_file(dir / "m/model.json"), meta);
  EXPECT_FALSE(file_exists(dir / "m/.btm-commit"));
  fs::remove(dir / "m/k3.pz");
  ASSERT_EQ(run_cli(train_args(1), dir).status, 0);

  fs::remove(dir / "m/.btm-train.lock");
  fs::create_symlink(dir / "elsewhere", dir / "m/.btm-train.lock");
  r = run_cli(train_args(1), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot lock m/.btm-train.lock"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
  fs::remove(dir / "m/.btm-train.lock");

  const std::string saved = read_file(dir / "m/model.json");
  write_file(dir / "m/.btm-commit", "model.json\tk3.pz\n");
  r = run_cli({"summary", "--model-dir", "m"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.err.find("the journal names model.json and k3.pz, which are not a temporary and a file of the "
                 "model"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(read_file(dir / "m/model.json"), saved);
}

// A reader opens only regular files of the directory: a FIFO planted at a
// model file or the journal is refused at once instead of blocking every
// command, and a journal's temporary that is a link (to a file elsewhere)
// or is not named as a save names its temporaries is never put in place.
TEST(ModelDirFaults, ReadersNeitherBlockOnFifosNorInstallPlantedFiles) {
  TempDir dir;
  write_file(dir / "c.ids", corpus_text());
  ASSERT_EQ(run_cli(train_args(1), dir).status, 0);
  const std::string pz = read_file(dir / "m/k3.pz");
  write_file(dir / "outside", "0.5 0.5 0.5 ");
  const struct {
    const char* name;
    std::function<void()> plant;
    std::vector<std::string> command;
    std::string message;
  } cases[] = {
      {"fifo_at_pz",
       [&] { fs::remove(dir / "m/k3.pz"), ::mkfifo((dir / "m/k3.pz").c_str(), 0600); },
       {"infer", "--model-dir", "m", "--corpus", "c.ids", "-o", "-"},
       "m/k3.pz is not a regular file (a FIFO, a socket or a device)"},
      {"fifo_at_model_json",
       [&] {
         fs::rename(dir / "m/model.json", dir / "saved.json"),
             ::mkfifo((dir / "m/model.json").c_str(), 0600);
       },
       {"summary", "--model-dir", "m"},
       "m/model.json is not a regular file (a FIFO, a socket or a device)"},
      {"fifo_at_journal",
       [&] { ::mkfifo((dir / "m/.btm-commit").c_str(), 0600); },
       {"summary", "--model-dir", "m"},
       "m/.btm-commit is not a regular file (a FIFO, a socket or a device)"},
      {"journal_installs_a_link",
       [&] {
         fs::create_symlink(dir / "outside", dir / "m/.k3.pz.tmp-LNKLNK");
         write_file(dir / "m/.btm-commit", ".k3.pz.tmp-LNKLNK\tk3.pz\n");
       },
       {"summary", "--model-dir", "m"},
       "m/.k3.pz.tmp-LNKLNK is not a regular file (a symbolic link)"},
      {"journal_names_no_temporary_of_a_save",
       [&] {
         write_file(dir / "m/.k3.pz.tmp-ABCDE", "0.5 0.5 0.5 ");
         write_file(dir / "m/.btm-commit", ".k3.pz.tmp-ABCDE\tk3.pz\n");
       },
       {"summary", "--model-dir", "m"},
       "which are not a temporary and a file of the model"},
  };
  for (const auto& c : cases) {
    c.plant();
    std::vector<std::string> args = {"/usr/bin/timeout", "20", cli_exe()};
    args.insert(args.end(), c.command.begin(), c.command.end());
    RunResult r = run_program(args, dir.path());
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    // Put the model back as it was for the next case.
    for (const char* planted : {"m/.btm-commit", "m/.k3.pz.tmp-LNKLNK", "m/.k3.pz.tmp-ABCDE"})
      fs::remove(dir / planted);
    if (fs::exists(dir / "saved.json"))
      fs::remove(dir / "m/model.json"), fs::rename(dir / "saved.json", dir / "m/model.json");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "m/k3.pz")) ||
                std::string(c.name) == "fifo_at_pz")
        << c.name;
    if (!fs::is_regular_file(fs::symlink_status(dir / "m/k3.pz"))) fs::remove(dir / "m/k3.pz");
    if (!fs::exists(dir / "m/k3.pz")) write_file(dir / "m/k3.pz", pz);
    EXPECT_EQ(read_file(dir / "m/k3.pz"), pz) << c.name;
  }
  EXPECT_EQ(read_file(dir / "outside"), "0.5 0.5 0.5 ");
}

TEST(ModelDirFaults, SecondTrainOnADirectoryInUseFailsAtOnce) {
  TempDir dir;
  write_file(dir / "c.ids", corpus_text());
  pid_t first = start_cli(train_args(100000), dir.path());
  for (int i = 0; i < 500 && !file_exists(dir / "m/model.json"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  RunResult second = run_cli({"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "3", "-n", "1"}, dir);
  kill(first, SIGKILL);
  int status = 0;
  waitpid(first, &status, 0);
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("another btm-cli train is writing the model directory m"), std::string::npos)
      << second.err;
  // With the first one gone, the directory is free again.
  RunResult third = run_cli({"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "3", "-n", "1", "-q"},
                            dir);
  EXPECT_EQ(third.status, 0) << third.err;
}

}  // namespace
