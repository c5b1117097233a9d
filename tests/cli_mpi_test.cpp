// btm-cli train and infer on several processes, run through Open MPI's
// mpirun: one rank is the plain run byte for byte; 2 and 4 ranks recover
// planted topics as one process does and repeat a run for the same seed,
// ranks and threads; a resumed run continues exactly; distributed rows are
// those of one process; a bad line in any share names its line in the
// file; a rank that dies ends the job without a hang and leaves the earlier
// model intact.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "eval/top_words.h"
#include "store/model_dir.h"
#include "synth/planted_corpus.h"
#include "tests/test_support.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// mpirun may run as root here (containers, CI); ranks are not bound to
// cores, so that each can run its threads.
std::vector<std::string> mpirun(int ranks, std::vector<std::string> args) {
  setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
  setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
  std::vector<std::string> argv = {BTM_MPIEXEC, "--oversubscribe",     "--bind-to", "none",
                                   "-np",       std::to_string(ranks), cli_exe()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

RunResult run_mpi(int ranks, const std::vector<std::string>& args, const TempDir& dir) {
  return run_program(mpirun(ranks, args), dir.path());
}

class MpiTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef BTM_MPI_TESTS_SKIPPED
    GTEST_SKIP() << "Open MPI's own allocations trip the sanitizers";
#endif
  }
};

synth::PlantedCorpus planted(int docs) {
  synth::PlantedConfig pc;
  pc.docs = docs;
  pc.vocab = 300;
  pc.topics = 6;
  pc.min_len = 0;  // empty lines too, in every share
  pc.max_len = 15;
  pc.seed = 77;
  return synth::make_planted(pc);
}

std::vector<std::string> train_args(const std::string& dir, int threads, int iterations, int K = 6) {
  return {"train",
          "--corpus",
          "c.ids",
          "--model-dir",
          dir,
          "-k",
          std::to_string(K),
          "--vocab-size",
          "300",
          "--alpha",
          "1",
          "--beta",
          "0.05",
          "--seed",
          "31",
          "--threads",
          std::to_string(threads),
          "-n",
          std::to_string(iterations),
          "--save-state",
          "--save-every",
          "7",
          "-q"};
}

const char* const kModelFiles[] = {"k6.pz", "k6.pw_z", "k6.state", "model.json"};

kernel::TopicModel load(const std::string& dir, store::ModelMeta& meta) {
  kernel::TopicModel m;
  EXPECT_TRUE(store::read_meta(dir, meta).is_ok());
  EXPECT_TRUE(store::load_model(dir, meta, m).is_ok());
  return m;
}

// Planted topics whose three leading words are all among the top five of
// one learned topic of their own.
int recovered_topics(const synth::PlantedCorpus& p, const kernel::TopicModel& m) {
  std::vector<bool> used(m.K, false);
  int found = 0;
  for (const auto& topic : p.topics)
    for (int k = 0; k < m.K; ++k) {
      const std::vector<int> top = eval::top_ids(m.pw_z.data() + static_cast<size_t>(k) * m.W, m.W, 5);
      bool all = !used[k];
      for (int r = 0; r < 3 && all; ++r) all = std::count(top.begin(), top.end(), topic[r]) == 1;
      if (all) {
        used[k] = true;
        ++found;
        break;
      }
    }
  return found;
}

TEST_F(MpiTest, OneRankIsThePlainRunByteForByte) {
  TempDir dir;
  write_file(dir / "c.ids", synth::to_text(planted(600)));
  for (int threads : {1, 2}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const std::string plain = "plain" + std::to_string(threads), one = "one" + std::to_string(threads);
    ASSERT_EQ(run_cli(train_args(plain, threads, 10), dir).status, 0);
    RunResult r = run_mpi(1, train_args(one, threads, 10), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* f : kModelFiles)
      EXPECT_EQ(read_file(dir / (plain + "/" + f)), read_file(dir / (one + "/" + f))) << f;
  }
}

TEST_F(MpiTest, RanksRecoverPlantedTopicsAsOneProcessDoes) {
  TempDir dir;
  const synth::PlantedCorpus p = planted(3000);
  write_file(dir / "c.ids", synth::to_text(p));
  // Two topics more than planted: with exactly six, single chains of a
  // few seeds (one process or several) stay in a mode that merges two.
  const int K = 8;
  ASSERT_EQ(run_cli(train_args("plain", 2, 60, K), dir).status, 0);
  store::ModelMeta plain_meta;
  const kernel::TopicModel plain = load(dir / "plain", plain_meta);
  EXPECT_EQ(recovered_topics(p, plain), 6);
  struct Case {
    int ranks, threads;
  } cases[] = {{2, 1}, {2, 2}, {4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ranks) + " ranks of " + std::to_string(c.threads) + " threads");
    const std::string name = "r" + std::to_string(c.ranks) + "t" + std::to_string(c.threads);
    RunResult r = run_mpi(c.ranks, train_args(name, c.threads, 60, K), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    store::ModelMeta meta;
    const kernel::TopicModel m = load(dir / name, meta);
    EXPECT_EQ(recovered_topics(p, m), 6);
    EXPECT_EQ(meta.ranks, c.ranks);
    EXPECT_EQ(meta.documents, plain_meta.documents);
    EXPECT_EQ(meta.tokens, plain_meta.tokens);
    EXPECT_EQ(meta.terms, plain_meta.terms);
    ASSERT_TRUE(meta.log_likelihood && plain_meta.log_likelihood);
    EXPECT_NEAR(*meta.log_likelihood, *plain_meta.log_likelihood,
                0.01 * std::fabs(*plain_meta.log_likelihood));
    // Not the plain run's chain: the ranks sweep against counts of the sweep's start.
    EXPECT_NE(read_file(dir / (name + "/k8.pw_z")), read_file(dir / "plain/k8.pw_z"));
  }
  // Untrained counts give a clearly lower likelihood: the check above has teeth.
  ASSERT_EQ(run_mpi(2, train_args("none", 1, 0, K), dir).status, 0);
  store::ModelMeta none;
  load(dir / "none", none);
  EXPECT_LT(*none.log_likelihood,
            *plain_meta.log_likelihood - 0.05 * std::fabs(*plain_meta.log_likelihood));
}

TEST_F(MpiTest, ASeedRanksAndThreadsRepeatARunAndAResumeContinuesIt) {
  TempDir dir;
  write_file(dir / "c.ids", synth::to_text(planted(800)));
  ASSERT_EQ(run_mpi(2, train_args("a", 2, 20), dir).status, 0);
  ASSERT_EQ(run_mpi(2, train_args("b", 2, 20), dir).status, 0);
  ASSERT_EQ(run_mpi(4, train_args("c", 2, 20), dir).status, 0);
  for (const char* f : kModelFiles)
    EXPECT_EQ(read_file(dir / ("a/" + std::string(f))), read_file(dir / ("b/" + std::string(f)))) << f;
  EXPECT_NE(read_file(dir / "a/k6.pw_z"), read_file(dir / "c/k6.pw_z"));
  // Stopped after the checkpoint of iteration 14, resumed for 6: the files
  // of the run never stopped (the state holds every rank's section).
  // The mh sampler's sections are longer (its own generators): the same.
  auto with_mh = [](std::vector<std::string> args) {
    args.insert(args.end(), {"--sampler", "mh"});
    return args;
  };
  ASSERT_EQ(run_mpi(2, with_mh(train_args("mh", 2, 20)), dir).status, 0);
  ASSERT_EQ(run_mpi(2, train_args("d", 2, 14), dir).status, 0);
  ASSERT_EQ(run_mpi(2, with_mh(train_args("mh_d", 2, 14)), dir).status, 0);
  RunResult r = run_mpi(2, {"train", "--resume", "d", "-n", "6", "-q"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_mpi(2, {"train", "--resume", "mh_d", "-n", "6", "-q"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* f : {"k6.pz", "k6.pw_z", "k6.state"}) {
    EXPECT_EQ(read_file(dir / ("a/" + std::string(f))), read_file(dir / ("d/" + std::string(f)))) << f;
    EXPECT_EQ(read_file(dir / ("mh/" + std::string(f))), read_file(dir / ("mh_d/" + std::string(f)))) << f;
  }
  // Another number of ranks cannot continue it.
  for (int ranks : {1, 3}) {
    r = ranks == 1 ? run_cli({"train", "--resume", "d", "-n", "2", "-q"}, dir)
                   : run_mpi(ranks, {"train", "--resume", "d", "-n", "2", "-q"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("was trained by 2 processes; resume it with mpirun -np 2"), std::string::npos)
        << r.err;
  }
}

// Ranks that learn beta with a background topic: every rank's background
// is the whole corpus's word frequencies (topic 0's row is that of one
// process), the learned beta is recorded, and a run stopped between two
// fits and resumed writes the files of the run never stopped.
TEST_F(MpiTest, RanksLearnOneBetaAndShareOneBackground) {
  TempDir dir;
  write_file(dir / "c.ids", synth::to_text(planted(800)));
  auto with_priors = [](std::vector<std::string> args) {
    args.insert(args.end(), {"--optimize-priors", "4", "--optimize-burn-in", "6", "--background"});
    return args;
  };
  ASSERT_EQ(run_mpi(3, with_priors(train_args("whole", 2, 20)), dir).status, 0);
  ASSERT_EQ(run_mpi(3, with_priors(train_args("part", 2, 14)), dir).status, 0);
  RunResult r = run_mpi(3, {"train", "--resume", "part", "-n", "6", "-q"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* f : {"k6.pz", "k6.pw_z", "k6.state", "model.json"})
    EXPECT_EQ(read_file(dir / ("whole/" + std::string(f))), read_file(dir / ("part/" + std::string(f))))
        << f;
  ASSERT_EQ(run_cli(with_priors(train_args("one", 2, 20)), dir).status, 0);
  const std::string rows = read_file(dir / "whole/k6.pw_z"), one = read_file(dir / "one/k6.pw_z");
  EXPECT_EQ(rows.substr(0, rows.find('\n')), one.substr(0, one.find('\n')));
  store::ModelMeta meta;
  load(dir / "whole", meta);
  ASSERT_TRUE(meta.beta_learned.has_value());
  EXPECT_NE(*meta.beta_learned, meta.beta);
  EXPECT_EQ(meta.background_topic, 0);
}

TEST_F(MpiTest, DistributedInferWritesTheRowsOfOneProcess) {
  TempDir dir;
  write_file(dir / "c.ids", synth::to_text(planted(2500)));
  ASSERT_EQ(run_cli(train_args("m", 2, 10), dir).status, 0);
  for (const char* format : {"matrix", "tsv", "jsonl"}) {
    const std::vector<std::string> args = {"infer",     "--model-dir", "m",        "--corpus", "c.ids",
                                           "--threads", "2",           "--format", format,     "-o"};
    std::vector<std::string> plain = args;
    plain.push_back("plain.out");
    ASSERT_EQ(run_cli(plain, dir).status, 0);
    for (int ranks : {2, 4}) {
      SCOPED_TRACE(std::string(format) + ", " + std::to_string(ranks) + " ranks");
      std::vector<std::string> a = args;
      a.push_back("mpi.out");
      RunResult r = run_mpi(ranks, a, dir);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(same_text(read_file(dir / "mpi.out"), read_file(dir / "plain.out")));
    }
  }
}

TEST_F(MpiTest, ABadLineInTheLastShareNamesItsLineInTheFile) {
  TempDir dir;
  const std::string good = synth::to_text(planted(900));
  const long long lines = std::count(good.begin(), good.end(), '\n');
  write_file(dir / "c.ids", good);
  ASSERT_EQ(run_cli(train_args("m", 1, 4), dir).status, 0);
  const std::string before = read_file(dir / "m/k6.pw_z"), meta_before = read_file(dir / "m/model.json");
  write_file(dir / "bad.ids", good + "3 4\n1 2 x9 4\n5 6\n");
  const std::string where = "bad.ids:" + std::to_string(lines + 2) + ":5: \"x9\" is not a word id";
  for (int ranks : {2, 4}) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks");
    std::vector<std::string> train = train_args("m", 1, 4);
    train[2] = "bad.ids";
    RunResult r = run_mpi(ranks, train, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(where), std::string::npos) << r.err;
    // One message: from one rank only.
    EXPECT_EQ(r.err.find("x9"), r.err.rfind("x9")) << r.err;
    r = run_mpi(ranks, {"infer", "--model-dir", "m", "--corpus", "bad.ids", "-o", "rows"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(where), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(dir / "rows"));
  }
  EXPECT_EQ(read_file(dir / "m/k6.pw_z"), before);
  EXPECT_EQ(read_file(dir / "m/model.json"), meta_before);
}

// The process id of the btm-cli rank `rank` whose command line names `marker`.
pid_t find_rank(int rank, const std::string& marker) {
  const std::string want = "OMPI_COMM_WORLD_RANK=" + std::to_string(rank);
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmd(e.path() / "cmdline"), env(e.path() / "environ");
    std::string c((std::istreambuf_iterator<char>(cmd)), {}), v((std::istreambuf_iterator<char>(env)), {});
    if (c.find("btm-cli") == std::string::npos || c.find(marker) == std::string::npos) continue;
    if (c.find(BTM_MPIEXEC) != std::string::npos) continue;
    for (size_t at = 0; at < v.size(); at = v.find('\0', at) + 1) {
      if (v.compare(at, want.size() + 1, want + '\0') == 0) return static_cast<pid_t>(std::stoi(name));
      if (v.find('\0', at) == std::string::npos) break;
    }
  }
  return -1;
}

TEST_F(MpiTest, ARankKilledMidRunEndsTheJobAndLeavesTheEarlierModel) {
  TempDir dir;
  write_file(dir / "c.ids", synth::to_text(planted(3000)));
  const std::string model = dir / "killed-model";
  std::vector<std::string> args = train_args(model, 1, 100000);
  args[args.size() - 2] = "1";  // --save-every 1
  const std::vector<std::string> argv = mpirun(2, args);
  const pid_t job = fork();
  ASSERT_GE(job, 0);
  if (job == 0) {
    setpgid(0, 0);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  using Clock = std::chrono::steady_clock;
  auto waited = [&](double seconds, int& status) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      if (waitpid(job, &status, WNOHANG) == job) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  // Killed once a few checkpoints stand.
  pid_t victim = -1;
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < end && victim < 0) {
    store::ModelMeta meta;
    if (file_exists(model + "/model.json") && store::read_meta(model, meta).is_ok() &&
        meta.iterations_done >= 3)
      victim = find_rank(1, "killed-model");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GT(victim, 0) << "no checkpoint or no rank 1 within a minute";
  ASSERT_EQ(kill(victim, SIGKILL), 0);
  int status = 0;
  const bool ended = waited(60, status);
  if (!ended) kill(-job, SIGKILL), waitpid(job, &status, 0);
  ASSERT_TRUE(ended) << "the job hung after a rank died";
  EXPECT_TRUE(!WIFEXITED(status) || WEXITSTATUS(status) != 0);
  // The last checkpoint is a whole model: it loads, and infer uses it.
  store::ModelMeta meta;
  const kernel::TopicModel m = load(model, meta);
  EXPECT_GE(meta.iterations_done, 3);
  RunResult r = run_cli({"infer", "--model-dir", model, "--corpus", "c.ids", "-o", "rows"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

namespace {

// Two ranks started by mpirun with their own command lines (MPMD), each in
// its own working directory.
std::vector<std::string> mpirun_each(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& ranks) {
  setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
  setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
  std::vector<std::string> argv = {BTM_MPIEXEC, "--oversubscribe", "--bind-to", "none"};
  for (size_t r = 0; r < ranks.size(); ++r) {
    if (r > 0) argv.push_back(":");
    for (const char* a : {"-np", "1", "--wdir"}) argv.push_back(a);
    argv.push_back(ranks[r].first);
    argv.push_back(cli_exe());
    argv.insert(argv.end(), ranks[r].second.begin(), ranks[r].second.end());
  }
  return argv;
}

// Ranks that do not share their settings or their corpus are refused
// before anything is trained: other options on one rank, other topics
// (which once ended in a segmentation fault), or node-local copies of the
// corpus that differ.
TEST_F(MpiTest, RanksThatDifferInTheirOptionsOrTheirCorpusAreRefused) {
  TempDir dir;
  const std::string corpus = synth::to_text(planted(300));
  for (const char* d : {"a", "b"}) {
    fs::create_directories(dir / d);
    write_file(dir / (std::string(d) + "/c.ids"), corpus);
  }
  const std::vector<std::string> base = train_args("m", 1, 2);
  auto with = [&](const std::string& option, const std::string& value) {
    std::vector<std::string> args = base;
    auto at = std::find(args.begin(), args.end(), option);
    if (at != args.end()) *(at + 1) = value;
    else args.insert(args.end(), {option, value});
    return args;
  };
  const struct {
    const char* name;
    std::vector<std::string> second;
    const char* message;
  } cases[] = {
      {"alpha", with("--alpha", "2"), "the ranks were started with different options"},
      {"threads", with("--threads", "2"), "the ranks were started with different options"},
      {"topics", with("-k", "7"), "the ranks were started with different options"},
  };
  for (const auto& c : cases) {
    RunResult r = run_program(mpirun_each({{dir / "a", base}, {dir / "a", c.second}}), dir.path());
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_FALSE(file_exists(dir / "a/m/model.json")) << c.name;
  }
  // The same path, another file on the second rank's node: one digit
  // changed near the start, in the middle of a file of more than 256 KiB
  // (inside the share that each rank reads) or near the end.
  const std::string large = synth::to_text(planted(12000));
  ASSERT_GT(large.size(), 256u << 10);
  write_file(dir / "a/c.ids", large);
  for (size_t at : {size_t{100}, large.size() / 4, large.size() / 2 + 7, large.size() - 3}) {
    std::string other = large;
    while (other[at] < '0' || other[at] > '9') ++at;
    other[at] = other[at] == '1' ? '2' : '1';
    write_file(dir / "b/c.ids", other);
    RunResult r = run_program(mpirun_each({{dir / "a", base}, {dir / "b", base}}), dir.path());
    EXPECT_EQ(r.status, 1) << at << ": " << r.err;
    EXPECT_NE(r.err.find("the ranks see different files at c.ids"), std::string::npos) << r.err;
  }
  // The same content in both places trains.
  write_file(dir / "b/c.ids", large);
  RunResult r = run_program(mpirun_each({{dir / "a", base}, {dir / "b", base}}), dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  // Vocabularies that differ between the nodes (one word more: once a
  // segmentation fault in the count sums), and models that differ at one
  // --model-dir for infer.
  std::string vocab;
  for (int w = 0; w < 300; ++w) vocab += std::to_string(w) + "\tw" + std::to_string(w) + "\t1\n";
  write_file(dir / "a/v", vocab);
  write_file(dir / "b/v", vocab + "300\tzz\t1\n");
  std::vector<std::string> with_vocab = base;
  auto size = std::find(with_vocab.begin(), with_vocab.end(), "--vocab-size");
  *size = "--vocab", *(size + 1) = "v";
  r = run_program(mpirun_each({{dir / "a", with_vocab}, {dir / "b", with_vocab}}), dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("the ranks see different vocabularies"), std::string::npos) << r.err;
  const std::vector<std::string> seeded = with("--seed", "32");
  for (const auto& [node, args] : {std::pair{dir / "a", base}, std::pair{dir / "b", seeded}}) {
    std::vector<std::string> argv = args;
    argv.insert(argv.begin(), cli_exe());
    ASSERT_EQ(run_program(argv, node).status, 0);
  }
  const std::vector<std::string> infer = {"infer", "--model-dir", "m", "--corpus", "c.ids", "-o", "out"};
  r = run_program(mpirun_each({{dir / "a", infer}, {dir / "b", infer}}), dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("the ranks see different models at m"), std::string::npos) << r.err;
  EXPECT_FALSE(file_exists(dir / "a/out"));
}

}  // namespace
