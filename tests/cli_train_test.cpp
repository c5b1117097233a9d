// btm-cli train, through the built program: byte-identity with the core
// library's estimation, the metadata, the choice of W, progress, bad input,
// and a failed write that must leave the earlier model intact.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "src/model.h"
#include "src/sampler.h"
#include "synth/planted_corpus.h"
#include "tests/test_support.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Document lengths are set to run from 0 to 20 words, so a corpus may include empty documents.
std::string planted_text(int docs, int vocab, uint64_t seed) {
  synth::PlantedConfig cfg;
  cfg.docs = docs;
  cfg.vocab = vocab;
  cfg.topics = 5;
  cfg.min_len = 0;
  cfg.max_len = 20;
  cfg.seed = seed;
  return synth::to_text(synth::make_planted(cfg));
}

// Text that is not valid JSON makes parse throw, which fails the calling test.
nlohmann::json read_json(const std::string& path) { return nlohmann::json::parse(read_file(path)); }

// A directory iterator yields entries in no particular order, so the names are sorted before tests
// compare them. Hidden files such as the lock are included.
std::vector<std::string> dir_entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The command line leaves out topics, alpha and beta, while the library model below is given its
// values outright. The test therefore also pins the program's defaults: a changed default would
// change the file names or the bytes.
TEST(Train, ByteIdenticalToTheLibraryEstimationWithBtmsConfiguration) {
  TempDir dir;
  write_file(dir / "c.ids", planted_text(200, 10195, 4));
  fs::create_directories(dir / "lib");
  RunResult r = run_cli({"train", "--corpus", "c.ids", "--model-dir", "cli", "--vocab-size", "10195",
                         "--iterations", "5", "--seed", "12345", "--threads", "1", "--quiet"},
                        dir);
  ASSERT_EQ(r.status, 0) << r.err;

  // The seed is fixed for the whole Sampler class, not for one model, so it is set before the
  // model is built and cleared after the run to keep it from reaching later tests in this process.
  Sampler::fix_init_seed(12345);
  Model model(50, 10195, 5, 0.1, 5, 100, false);
  model.run(dir / "c.ids", dir / "lib/");
  Sampler::clear_init_seed();

  for (const char* name : {"k50.pz", "k50.pw_z"}) {
    std::string lib = read_file(dir / "lib/" + name);
    // Two empty texts would compare equal, so the library's file must hold something before the
    // comparison means anything.
    ASSERT_FALSE(lib.empty()) << name;
    EXPECT_TRUE(same_text(read_file(dir / "cli/" + name), lib)) << name << " differs";
  }
}

TEST(Train, RecordsTheRunInModelJson) {
  TempDir dir;
  write_file(dir / "c.ids", "0 1 2\n\n2 3\n");
  RunResult r = run_cli({"train", "--corpus", "c.ids", "--model-dir",  "m", "--topics",     "3", "--alpha",
                         "0.5",   "--beta",   "0.01",  "--iterations", "4", "--save-every", "2", "--window",
                         "7",     "--seed",   "99",    "--threads",    "2"},
                        dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The seed is announced even when the user chose it.
  EXPECT_NE(r.err.find("seed 99"), std::string::npos) << r.err;
  nlohmann::json j = read_json(dir / "m/model.json");
  EXPECT_EQ(j["format"], "btm-cli model");
  EXPECT_EQ(j["format_version"], 2);
  EXPECT_EQ(j["topics"], 3);
  EXPECT_EQ(j["vocab_size"], 4);  // largest id plus one
  EXPECT_EQ(j["alpha"], 0.5);
  EXPECT_EQ(j["beta"], 0.01);
  EXPECT_EQ(j["iterations"], 4);
  EXPECT_EQ(j["iterations_done"], 4);
  EXPECT_EQ(j["save_every"], 2);
  EXPECT_EQ(j["window"], 7);
  EXPECT_EQ(j["seed"], 99);
  EXPECT_EQ(j["threads"], 2);
  // The blank line counts as a document: three lines with 3, 0 and 2 words give 3 documents and 5
  // tokens.
  EXPECT_EQ(j["documents"], 3);
  EXPECT_EQ(j["tokens"], 5);
  EXPECT_EQ(j["terms"], 5);  // 3 pairs and a triple, then one pair
  // The corpus was named relative to the working directory, but the record holds its absolute,
  // resolved path, so it still makes sense when read from elsewhere.
  EXPECT_EQ(j["corpus"], fs::canonical(dir / "c.ids").string());
  EXPECT_FALSE(j["tool_version"].get<std::string>().empty());
  // Each model file with its length and checksum.
  for (const char* key : {"pz", "pw_z"}) {
    const std::string name = std::string("k3.") + key;
    EXPECT_EQ(j["files"][key]["name"], name);
    EXPECT_EQ(j["files"][key]["bytes"], read_file(dir / ("m/" + name)).size());
    // A 64-bit checksum in hexadecimal takes 16 digits, leading zeros included. Just the length is
    // checked here, not the value.
    EXPECT_EQ(j["files"][key]["fnv1a64"].get<std::string>().size(), 16u);
  }
  // Beside the model only the lock that keeps a second train out.
  EXPECT_EQ(dir_entries(dir / "m"),
            (std::vector<std::string>{".btm-train.lock", "k3.pw_z", "k3.pz", "model.json"}));
}

TEST(Train, RandomSeedIsPrintedAndReproducesTheRun) {
  TempDir dir;
  write_file(dir / "c.ids", planted_text(60, 40, 2));
  RunResult first = run_cli({"train", "--corpus", "c.ids", "--model-dir", "a", "-k", "4", "--quiet"}, dir);
  ASSERT_EQ(first.status, 0) << first.err;
  // No --seed was given, so the value the program picked is read back from the metadata and then
  // looked for in the printed line.
  uint32_t seed = read_json(dir / "a/model.json")["seed"];
  // The newline in the search keeps a seed of 12 from matching a printed 123.
  EXPECT_NE(first.err.find("seed " + std::to_string(seed) + "\n"), std::string::npos) << first.err;
  // The thread count is repeated along with the seed, since the first run left it to the program.
  // Equal output is thus expected of runs that agree in both.
  RunResult again = run_cli({"train", "--corpus", "c.ids", "--model-dir", "b", "-k", "4", "--seed",
                             std::to_string(seed), "--threads",
                             read_json(dir / "a/model.json")["threads"].dump(), "--quiet"},
                            dir);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(read_file(dir / "a/k4.pw_z"), read_file(dir / "b/k4.pw_z"));
  EXPECT_EQ(read_file(dir / "a/k4.pz"), read_file(dir / "b/k4.pz"));
}

TEST(Train, VocabularyFileFixesW) {
  TempDir dir;
  // The last two words have count 0 and never occur in the corpus. The largest id used is 2, which
  // alone would give W = 3, but the five entries here must decide.
  write_file(dir / "v", "0\ta\t2\n1\tb\t1\n2\tc\t1\n3\td\t0\n4\te\t0\n");
  write_file(dir / "c.ids", "0 1\n0 2\n");
  RunResult r = run_cli({"train", "--corpus", "c.ids", "--vocab", "v", "--model-dir", "m", "-k", "2",
                         "--seed", "1", "--quiet"},
                        dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_json(dir / "m/model.json")["vocab_size"], 5);
  std::string row0 = read_file(dir / "m/k2.pw_z");
  row0 = row0.substr(0, row0.find('\n'));
  // Each number in a row is followed by a blank, so the blanks in the first row count its columns:
  // one for each of the 5 words.
  EXPECT_EQ(std::count(row0.begin(), row0.end(), ' '), 5);
}

TEST(Train, ProgressLinesWhenNotATerminalAndQuietSilencesThem) {
  TempDir dir;
  write_file(dir / "c.ids", planted_text(30, 30, 1));
  // Standard error is captured here rather than shown on a terminal, so progress comes as separate
  // lines. With --loglik-every 2, iterations 2 and 4 of the four are due a log-likelihood.
  RunResult r = run_cli({"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "3", "-n", "4", "--seed",
                         "3", "--loglik-every", "2"},
                        dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("iter 1/4  elapsed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("terms/s"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("iter 4/4"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("iter 2/4"), std::string::npos) << r.err;  // carries a log-likelihood
  EXPECT_NE(r.err.find("loglik/term -"), std::string::npos) << r.err;
  // A carriage return would mean a line redrawn in place, which suits a terminal but clutters a
  // log.
  EXPECT_EQ(r.err.find('\r'), std::string::npos);
  // Progress and messages belong on standard error; standard output stays empty for train.
  EXPECT_TRUE(r.out.empty());

  RunResult q = run_cli({"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "3", "-n", "4", "--seed",
                         "3", "--quiet"},
                        dir);
  ASSERT_EQ(q.status, 0) << q.err;
  // The seed, and only the warning that 4 iterations have not settled the
  // chain, which --quiet does not silence.
  const std::string seed_line = "btm-cli train: seed 3\n";
  // This stops the test on a mismatch, because the next step cuts the text at this length and
  // would throw if it were shorter.
  ASSERT_EQ(q.err.substr(0, seed_line.size()), seed_line) << q.err;
  const std::string rest = q.err.substr(seed_line.size());
  // Searching backwards from position 0 can match just at the start, so this is a test for a
  // prefix. Together with the single newline counted next, it leaves no room for a further line.
  EXPECT_EQ(rest.rfind("btm-cli train: warning: not settled: the last 1 of 4 iterations", 0), 0u) << q.err;
  EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << q.err;
}

// The convergence check on a corpus planted from 20 topics: after 10
// iterations the log-likelihood is still rising, and train says so in one
// line on standard error (with --quiet too) with the iterations that would
// likely settle it; after 200 it has settled and train says nothing.
TEST(Train, WarnsOfARunTooShortToSettleAndNotOfOneThatSettled) {
  TempDir dir;
  synth::PlantedConfig cfg;
  cfg.docs = 3000;
  cfg.vocab = 2000;
  cfg.topics = 20;
  cfg.min_len = 3;
  cfg.max_len = 12;
  cfg.noise = 0.2;
  cfg.seed = 3;
  write_file(dir / "c.ids", synth::to_text(synth::make_planted(cfg)));
  // The number of closing iterations that are judged goes with the length of the run: 3 of 10
  // here, 1 of 4 in the test of --quiet.
  const std::string prefix = "btm-cli train: warning: not settled: the last 3 of 10 iterations gave ";
  // Three seeds keep the result from resting on one lucky start. All runs write to the same model
  // directory, each replacing the model before it.
  for (const char* seed : {"1", "2", "3"}) {
    RunResult short_run = run_cli({"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "20", "--seed",
                                   seed, "--threads", "2", "--iterations", "10", "--quiet"},
                                  dir);
    ASSERT_EQ(short_run.status, 0) << short_run.err;
    const size_t at = short_run.err.find(prefix);
    ASSERT_NE(at, std::string::npos) << short_run.err;
    // Takes the warning from its prefix up to its newline, which is left out. What remains after
    // it must then be that newline and nothing else, so the warning is the last line.
    const std::string line = short_run.err.substr(at, short_run.err.find('\n', at) - at);
    EXPECT_EQ(short_run.err.substr(at + line.size()), "\n") << "one line, the last: " << short_run.err;
    EXPECT_NE(line.find("% of the log-likelihood's rise ("), std::string::npos) << line;
    EXPECT_NE(line.find("settled is 0.5% or less); about "), std::string::npos) << line;
    // "about N more iterations would likely help (--iterations 10 + N)"
    const size_t about = line.find("about ") + 6;
    // The conversion stops at the first character that is not a digit, so "40 more iterations"
    // gives 40. The option suggested in brackets must then be the 10 iterations already asked for
    // plus those, --iterations 50.
    const int more = std::stoi(line.substr(about));
    EXPECT_GT(more, 0) << line;
    EXPECT_NE(line.find(" more iterations would likely help (--iterations " + std::to_string(10 + more) +
                        ")"),
              std::string::npos)
        << line;

    RunResult long_run = run_cli({"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "20", "--seed",
                                  seed, "--threads", "2", "--iterations", "200", "--quiet"},
                                 dir);
    ASSERT_EQ(long_run.status, 0) << long_run.err;
    // The whole of standard error is compared, so a warning of any kind after the seed line would
    // fail the test.
    EXPECT_EQ(long_run.err, std::string("btm-cli train: seed ") + seed + "\n");
  }
}

// Zero is a valid number of iterations: the run succeeds, writes its model files and records that
// no iteration was done.
TEST(Train, ZeroIterationsWritesTheInitialModelOnce) {
  TempDir dir;
  write_file(dir / "c.ids", "0 1 2\n");
  RunResult r = run_cli({"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "2", "-n", "0", "--seed",
                         "5", "--quiet"},
                        dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_json(dir / "m/model.json")["iterations_done"], 0);
  EXPECT_TRUE(file_exists(dir / "m/k2.pz"));
}

// One faulty run. The options are laid over a valid command line, and the message is a part of
// standard error that must appear. In the cases below, status 2 marks a fault in the command line
// itself and status 1 a fault in the files or paths it names. The name also becomes part of the
// test's name, so it must be unique and hold just letters, digits and underscores.
struct BadCase {
  const char* name;
  std::string corpus;
  std::vector<std::string> options;
  int status;
  std::string message;
};

// GoogleTest finds this function by its name and argument type, and prints a failing case by its
// name instead of as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class TrainBadInput : public ::testing::TestWithParam<BadCase> {};

// Each case gets the same small set of files: its corpus, a vocabulary of three words, a plain
// file to stand where a directory is needed, and an empty vocabulary.
TEST_P(TrainBadInput, ReportsAndWritesNothing) {
  const BadCase& c = GetParam();
  TempDir dir;
  write_file(dir / "c.ids", c.corpus);
  write_file(dir / "v", "0\ta\t1\n1\tb\t1\n2\tc\t1\n");
  write_file(dir / "plain", "x");
  write_file(dir / "empty.vocab", "");
  std::vector<std::string> args = {"train", "--corpus", "c.ids", "--model-dir", "m", "--topics",
                                   "2",     "--seed",   "1"};
  // Lays the case's options over the defaults so that an option already present is not given
  // twice. For --topics 0 the existing "2" becomes "0" and the index skips the value; --alpha 0x10
  // finds no match, so both parts are appended.
  for (size_t i = 0; i < c.options.size(); ++i) {
    auto same = std::find(args.begin(), args.end(), c.options[i]);
    // The test for a following element matters for values too: the "1" of --window 1 equals the
    // default seed's value in the list, but as the last element it is appended rather than taken
    // for an option.
    if (same != args.end() && i + 1 < c.options.size()) *(same + 1) = c.options[++i];  // override
    else args.push_back(c.options[i]);
  }
  RunResult r = run_cli(args, dir);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  // The metadata must be absent after any of these faults, whether the command line, the
  // vocabulary or the corpus was at fault.
  EXPECT_FALSE(file_exists(dir / "m/model.json"));
}

// Places in the corpus read file:line:column, both counted from 1, with a tab or blank as one
// column: in " 9 10" the 10 starts at column 4. A vocabulary of n words admits ids 0 to n-1, so id
// 3 fails against three words and id 10 against --vocab-size 10. The number cases include forms
// that C's strtod would accept, a hexadecimal value and a leading blank, which the program
// refuses. The function at the end names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrainBadInput,
    ::testing::Values(
        BadCase{"token_not_an_id",
                "0 1\n2 x7 1\n",
                {},
                1,
                "c.ids:2:3: \"x7\" is not a word id (expected a non-negative integer)"},
        BadCase{"negative_id", "\t-1\n", {}, 1, "c.ids:1:2: \"-1\" is not a word id"},
        BadCase{"fraction", "1.5\n", {}, 1, "c.ids:1:1: \"1.5\" is not a word id"},
        BadCase{"id_too_large", "0 99999999999\n", {}, 1, "c.ids:1:3: word id 99999999999 is too large"},
        BadCase{"id_outside_vocab_size",
                "0 1\n 9 10\n",
                {"--vocab-size", "10"},
                1,
                "c.ids:2:4: word id 10 is outside the vocabulary: ids lie in 0..9 (from --vocab-size 10)"},
        BadCase{"id_outside_vocab_file",
                "3\n",
                {"--vocab", "v"},
                1,
                "c.ids:1:1: word id 3 is outside the vocabulary: ids lie in 0..2 (from v)"},
        BadCase{"vocab_size_disagrees_with_file",
                "0\n",
                {"--vocab", "v", "--vocab-size", "4"},
                2,
                "--vocab-size 4 disagrees with v, which holds 3 words"},
        BadCase{"empty_corpus_without_vocabulary", "\n\n", {}, 1, "cannot tell the vocabulary size"},
        BadCase{"huge_id_without_vocabulary", "2000000000\n", {}, 1, "too many"},
        BadCase{"empty_vocabulary",
                "\n",
                {"--vocab", "empty.vocab"},
                1,
                "empty.vocab holds no word: the model needs a vocabulary of one word or more"},
        BadCase{"alpha_in_hexadecimal",
                "0\n",
                {"--alpha", "0x10"},
                2,
                "--alpha: must be a positive number, not \"0x10\""},
        BadCase{"alpha_after_a_blank",
                "0\n",
                {"--alpha", " 5"},
                2,
                "--alpha: must be a positive number, not \" 5\""},
        BadCase{"missing_corpus",
                "",
                {"--corpus", "absent.ids"},
                1,
                "cannot open absent.ids: No such file or directory"},
        BadCase{"missing_vocabulary", "0\n", {"--vocab", "nov"}, 1, "cannot open nov"},
        BadCase{"model_dir_under_a_file",
                "0 1\n",
                {"--model-dir", "plain/m"},
                1,
                "cannot create the model directory plain/m"},
        BadCase{"zero_topics", "0\n", {"--topics", "0"}, 2, "--topics: Value 0 not in range 1 to 1000000"},
        BadCase{"alpha_not_positive",
                "0\n",
                {"--alpha", "0"},
                2,
                "--alpha: must be a positive number, not \"0\""},
        BadCase{"alpha_too_large", "0\n", {"--alpha", "1e308"}, 2, "too large for 2 topics"},
        BadCase{"beta_not_a_number",
                "0\n",
                {"--beta", "small"},
                2,
                "--beta: must be a positive number, not \"small\""},
        BadCase{"seed_out_of_range",
                "0\n",
                {"--seed", "4294967296"},
                2,
                "--seed: Value 4294967296 not in range"},
        BadCase{"save_every_zero", "0\n", {"--save-every", "0"}, 2, "--save-every"},
        BadCase{"window_one", "0\n", {"--window", "1"}, 2, "--window"},
        BadCase{"threads_zero", "0\n", {"--threads", "0"}, 2, "--threads"},
        BadCase{"unknown_option", "0\n", {"--topic", "3"}, 2, "--topic"},
        BadCase{"background_of_one_topic",
                "0 1\n",
                {"--background", "--topics", "1"},
                2,
                "--background needs --topics 2 or more: the background topic and the others"},
        BadCase{"background_saved_binary",
                "0 1\n",
                {"--background", "--model-format", "binary"},
                2,
                "--background saves p(w|z) as text: --model-format binary cannot hold it"},
        BadCase{"background_share_alone",
                "0 1\n",
                {"--background-share", "0.3"},
                2,
                "--background-share requires --background"},
        BadCase{"background_share_one",
                "0 1\n",
                {"--background", "--background-share", "1"},
                2,
                "--background-share: must be a number above 0 and below 1, not 1"},
        BadCase{"negative_prior_interval", "0\n", {"--optimize-priors", "-1"}, 2, "--optimize-priors"}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the program with writes limited to `bytes` per file.
RunResult run_with_file_limit(const std::vector<std::string>& argv, const std::string& cwd,
                              unsigned long bytes) {
  // The empty string is the argument that precedes the callback; the limit travels inside the
  // callback, which holds its own copy of the number.
  return run_program(argv, cwd, "", [bytes] { limit_file_size(bytes); });
}

// Trains once normally and once under a file size limit into the same directory, then requires the
// first model to be there unchanged, byte for byte.
TEST(Train, FailedWriteLeavesTheEarlierModelIntact) {
  TempDir dir;
  write_file(dir / "c.ids", planted_text(100, 2000, 6));
  // Holds the program's path as well, since these arguments go to run_program by way of the
  // limiting helper and not to run_cli.
  std::vector<std::string> args = {cli_exe(), "train", "--corpus",  "c.ids", "--model-dir", "m",
                                   "-k",      "20",    "--threads", "1",     "--quiet"};
  RunResult first = run_cli(
      {"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "20", "--seed", "1", "--quiet"}, dir);
  ASSERT_EQ(first.status, 0) << first.err;
  // Names and contents are taken before the second run, to be compared with what that run leaves.
  std::vector<std::string> before_names = dir_entries(dir / "m");
  std::string pz = read_file(dir / "m/k20.pz"), pw_z = read_file(dir / "m/k20.pw_z"),
              meta = read_file(dir / "m/model.json");
  // Ensures that the test can fail as intended: 20 topics by 2000 words must take far more than
  // the 50000 bytes allowed below, or the limited run might simply succeed.
  ASSERT_GT(pw_z.size(), 100000u);

  // Another seed gives another model, so a file wrongly replaced by the second run would show up
  // as a difference.
  args.insert(args.end(), {"--seed", "2"});
  RunResult failed = run_with_file_limit(args, dir.path(), 50000);
  EXPECT_EQ(failed.status, 1) << failed.err;
  // "File too large" is the system's text for EFBIG, the error of a write past the file size
  // limit.
  EXPECT_NE(failed.err.find("cannot write m/k20.pw_z: File too large"), std::string::npos) << failed.err;
  EXPECT_EQ(dir_entries(dir / "m"), before_names);  // no temporary left behind
  // The 20 numbers of p(z) fit well under the limit, so this file could have been written in full.
  // It must still be the earlier one, because a new p(z) beside an old p(w|z) would be a mixed
  // model.
  EXPECT_TRUE(same_text(read_file(dir / "m/k20.pz"), pz));
  EXPECT_TRUE(same_text(read_file(dir / "m/k20.pw_z"), pw_z));
  EXPECT_TRUE(same_text(read_file(dir / "m/model.json"), meta));
}

// A run whose tables cannot fit (here 30 GiB of counts and 15 GiB of p(w|z)
// under a 1 GiB address space) is refused before anything is allocated or
// written, with the figure.
TEST(Train, RunThatCannotFitIsRefusedWithTheFigure) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the limit allows";
#endif
  // Here the message is the whole of standard error, not a part of it.
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  // The figure comes to 32 bytes for each of the 2000000000 words: 64000000000 bytes divided by
  // 2^30 is 59.6 GiB. Without --vocab-size the largest id plus one gives the same W, and the
  // message adds where that size came from, since a single stray id can cause it.
  const Case cases[] = {
      {{"--vocab-size", "2000000000"},
       "btm-cli train: training needs about 59.6 GiB of memory for 1 topics x 2000000000 words on "
       "1 thread, more than the 1.0 GiB available\n"},
      {{},
       "btm-cli train: training needs about 59.6 GiB of memory for 1 topics x 2000000000 words on "
       "1 thread, more than the 1.0 GiB available (the vocabulary size comes from the largest "
       "word id, 1999999999)\n"},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case, so that the absence of m at the end says something about
    // this run alone.
    TempDir dir;
    write_file(dir / "c.ids", "0 1999999999\n");
    std::vector<std::string> args = {cli_exe(), "train", "--corpus",  "c.ids", "--model-dir", "m",
                                     "-k",      "1",     "--threads", "1",     "--seed",      "1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = run_program(args, dir.path(), "", [] {
      // 2^30 bytes is the "1.0 GiB available" of the message. The soft and the hard limit are both
      // lowered, so the program cannot raise its own limit again.
      const rlim_t bytes = 1ul << 30;
      rlimit limit{bytes, bytes};
      setrlimit(RLIMIT_AS, &limit);
    });
    EXPECT_EQ(r.status, 1) << r.err;
    // Exact equality also shows that the refusal comes before the line announcing the seed.
    EXPECT_EQ(r.err, c.message);
    // Even the model directory must not have been created.
    EXPECT_FALSE(fs::exists(dir / "m"));
  }
}

// Learned priors and the background topic are off unless asked for: a
// run with --optimize-priors 0 writes the files of a run without it, byte
// for byte (model.json holds none of their fields, the state is version
// 1); a burn-in past the last iteration changes only model.json, which
// records the schedule and the beta still as given. On: model.json records
// the learned beta beside the given one and the background topic, and
// summary and topics show them.
TEST(Train, LearnedPriorsAndTheBackgroundAreRecordedAndShownOnlyWhenAsked) {
  TempDir dir;
  write_file(dir / "c.ids", planted_text(300, 60, 5));
  std::string vocab;
  // One entry for each of the 60 ids the corpus may use, named w0 to w59, so that the topics
  // command has words to print.
  for (int i = 0; i < 60; ++i) vocab += std::to_string(i) + "\tw" + std::to_string(i) + "\t1\n";
  write_file(dir / "v", vocab);
  // Everything that shapes a run is fixed here: corpus, vocabulary, 4 topics, seed 3, 12
  // iterations, 2 threads. Runs differ just in the extra options, so a difference between their
  // files can be laid to those.
  auto train = [&](const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> args = {"train", "--corpus",  "c.ids", "--model-dir", out,  "-k",
                                     "4",     "--seed",    "3",     "-n",          "12", "--save-state",
                                     "-q",    "--threads", "2"};
    args.push_back("--vocab");
    args.push_back("v");
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = run_cli(args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
  };
  train("plain", {});
  // A burn-in is given as well, to show that with an interval of 0 it has no effect and is not
  // recorded.
  train("off", {"--optimize-priors", "0", "--optimize-burn-in", "7"});
  for (const char* f : {"k4.pz", "k4.pw_z", "k4.state", "model.json"})
    EXPECT_EQ(read_file(dir / (std::string("off/") + f)), read_file(dir / (std::string("plain/") + f)))
        << f;
  const nlohmann::json plain = read_json(dir / "plain/model.json");
  for (const char* key : {"optimize_priors", "optimize_burn_in", "beta_learned", "background_topic"})
    EXPECT_FALSE(plain.contains(key)) << key;
  // The byte at offset 8 of the state file holds its format version.
  EXPECT_EQ(read_file(dir / "plain/k4.state").substr(8, 1), std::string(1, '\1'));

  // The run has 12 iterations, so a burn-in of 13 is never reached and no prior is learned. The
  // sampling must match the plain run, and the learned beta must equal the default of 0.1.
  train("late", {"--optimize-priors", "4", "--optimize-burn-in", "13"});
  EXPECT_EQ(read_file(dir / "late/k4.pw_z"), read_file(dir / "plain/k4.pw_z"));
  EXPECT_EQ(read_json(dir / "late/model.json")["beta_learned"], 0.1);

  // Interval and burn-in of 4 both lie within the 12 iterations, so learning does take place, and
  // beta must have moved from 0.1.
  train("on", {"--optimize-priors", "4", "--optimize-burn-in", "4", "--background"});
  const nlohmann::json on = read_json(dir / "on/model.json");
  EXPECT_EQ(on["beta"], 0.1);
  EXPECT_EQ(on["optimize_priors"], 4);
  EXPECT_EQ(on["optimize_burn_in"], 4);
  EXPECT_EQ(on["background_topic"], 0);
  const double learned = on["beta_learned"].get<double>();
  EXPECT_NE(learned, 0.1);
  // A stream prints six significant digits by default. Just the first six characters are then
  // looked for, so a value shown as 0.0731946 is sought as "0.0731", and the summary may print
  // more or fewer digits after that.
  std::ostringstream shown;
  shown << learned;
  RunResult r = run_cli({"summary", "--model-dir", "on", "--top", "3"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("beta                     0.1, learned " + shown.str().substr(0, 6)),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("(every 4 iterations from iteration 4)"), std::string::npos) << r.out;
  // No share was given on the command line, so this is the default, and the summary has to show
  // the same number.
  EXPECT_EQ(on["background_share"], 0.35);
  EXPECT_NE(r.out.find("background topic         0 (p(w|z) fixed to the corpus's word frequencies; a share "
                       "of 0.35 of the other topics' words)"),
            std::string::npos)
      << r.out;
  r = run_cli({"topics", "--model-dir", "on", "--top", "3"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("    0  "), std::string::npos) << r.out;
  // The bracket occurs just in the background mark, so a count of one means that a single topic
  // carries it.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '['), 1) << r.out;
  // The newline ties the match to the start of a row, so a 0 elsewhere in the table cannot be
  // taken for topic 0.
  const size_t line = r.out.find("\n    0  ");
  ASSERT_NE(line, std::string::npos) << r.out;
  // The mark follows p(z) directly: the newline, five columns of topic id, two blanks and six
  // characters of p(z) make 14, and the mark with its two leading blanks is 14 long as well.
  EXPECT_EQ(r.out.substr(line + 14, 14), "  [background]") << r.out;
  r = run_cli({"topics", "--model-dir", "on", "--format", "json"}, dir);
  const nlohmann::json topics = nlohmann::json::parse(r.out)["topics"];
  // The comparison works both ways: topic 0 must have the key, and the others must not have it at
  // all, not even as false.
  for (const auto& t : topics) EXPECT_EQ(t.contains("background"), t["topic"] == 0) << t["topic"];
  // Saved as counts, the learned beta is the one p(w|z) follows from:
  // exported, the text of the same run saved as text.
  train("bin", {"--optimize-priors", "4", "--optimize-burn-in", "4", "--model-format", "binary"});
  train("text", {"--optimize-priors", "4", "--optimize-burn-in", "4", "--model-format", "text"});
  r = run_cli({"export", "--model-dir", "bin", "-o", "exported"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // If the export used the beta given at the start instead of the learned one, its probabilities
  // would differ from those the text run wrote.
  EXPECT_EQ(read_file(dir / "exported/k4.pw_z"), read_file(dir / "text/k4.pw_z"));
  // The plain model closes the test: its summary must not mention either feature.
  r = run_cli({"summary", "--model-dir", "plain"}, dir);
  EXPECT_EQ(r.out.find("background"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("learned"), std::string::npos) << r.out;
}

}  // namespace
