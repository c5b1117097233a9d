// btm-cli's outputs, through the built program: a target that is not a
// regular file is written into and never replaced, a replaced file keeps
// its permission bits, and an output that is also an input (or another
// output) is refused before anything is read or written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Trains a two-topic model into m from three short documents over word ids 0 to 2. The model files
// that later tests name, such as m/k2.pw_z, take their k2 from -k 2. A failed ASSERT here returns
// from this helper only, not from the test that called it.
void train_small(const TempDir& dir) {
  write_file(dir / "c.ids", "0 1 2\n1 0\n2 2 0\n");
  RunResult r =
      run_cli({"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "2", "--seed", "1", "--quiet"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(Output, DeviceAndLinkToItAreWrittenIntoNotReplaced) {
  TempDir dir;
  train_small(dir);
  fs::create_symlink("/dev/null", dir / "null-link");
  for (const char* target : {"/dev/null", "null-link"}) {
    RunResult r = run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "-o", target}, dir);
    EXPECT_EQ(r.status, 0) << target << ": " << r.err;
  }
  struct stat st;
  // Writing a new file and renaming it over the target would leave a regular file here, so the
  // device type shows that the text went into the existing node.
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // is_symlink looks at the link itself, not at what it points to, so a link swapped for a plain
  // file fails here.
  EXPECT_TRUE(fs::is_symlink(dir / "null-link"));
  EXPECT_EQ(fs::read_symlink(dir / "null-link"), "/dev/null");
}

TEST(Output, FifoGetsTheTextAndStaysAFifo) {
  TempDir dir;
  train_small(dir);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing blocks until some process opens it for reading, so the reader has
  // to run beside the program: run_cli returns only once the program has ended.
  std::thread reader([&] {
    std::ifstream in(dir / "pipe");
    received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  RunResult r = run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "-o", "pipe"}, dir);
  // The reader sees end of file when the writer closes the pipe; received may be compared only
  // after the join.
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  RunResult plain = run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "-o", "-"}, dir);
  EXPECT_TRUE(same_text(received, plain.out));
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}

TEST(Output, ReplacedFileKeepsItsPermissionBits) {
  TempDir dir;
  train_small(dir);
  for (mode_t mode : {0600, 0640, 0755}) {
    write_file(dir / "out", "old");
    // chmod is not subject to the umask, so the file starts with exactly these bits.
    ASSERT_EQ(::chmod((dir / "out").c_str(), mode), 0);
    RunResult r = run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "-o", "out"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(::stat((dir / "out").c_str(), &st), 0);
    // The mask drops the file type: a regular file's 0100640 becomes 0640.
    EXPECT_EQ(st.st_mode & 07777, mode);
    // Without this check, a run that never touched the file would pass the mode check too.
    EXPECT_NE(read_file(dir / "out"), "old");
  }
}

// The same file under two names is a usage error, and nothing is written.
TEST(Output, SameFileUnderTwoNamesIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  // The pairs need more than one kind of comparison: out.ids does not exist yet, so only its path
  // can match, while link.ids has a path of its own and shares just the inode. Each message quotes
  // the path as the later of the two names spells it.
  const Case cases[] = {
      {"index_corpus_and_vocab_out",
       {"index", "--input", "in.txt", "--corpus", "out.ids", "--vocab-out", "./out.ids"},
       "--corpus and --vocab-out name the same file (./out.ids)"},
      {"index_output_over_input",
       {"index", "--input", "in.txt", "--corpus", "./in.txt", "--vocab-out", "v"},
       "--input and --corpus name the same file (./in.txt)"},
      {"infer_output_over_corpus",
       {"infer", "--model-dir", "m", "--corpus", "c.ids", "-o", "sub/../c.ids"},
       "--corpus and --output name the same file (sub/../c.ids)"},
      {"infer_output_over_a_hard_link_of_the_corpus",
       {"infer", "--model-dir", "m", "--corpus", "c.ids", "-o", "link.ids"},
       "--corpus and --output name the same file (link.ids)"},
      {"infer_output_over_the_model",
       {"infer", "--model-dir", "m", "--corpus", "c.ids", "-o", "m/k2.pw_z"},
       "the p(w|z) file and --output name the same file (m/k2.pw_z)"},
      {"train_corpus_in_place_of_model_json",
       {"train", "--corpus", "m/model.json", "--model-dir", "./m", "-k", "2"},
       "--corpus and model.json name the same file (./m/model.json)"},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case keeps a file written by one from affecting the next.
    TempDir dir;
    train_small(dir);
    write_file(dir / "in.txt", "some text\n");
    // sub/../c.ids resolves only if sub exists.
    fs::create_directory(dir / "sub");
    fs::create_hard_link(dir / "c.ids", dir / "link.ids");
    const std::string corpus = read_file(dir / "c.ids"), pw_z = read_file(dir / "m/k2.pw_z"),
                      meta = read_file(dir / "m/model.json");
    RunResult r = run_cli(c.args, dir);
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(read_file(dir / "c.ids"), corpus) << c.name;
    EXPECT_EQ(read_file(dir / "m/k2.pw_z"), pw_z) << c.name;
    EXPECT_EQ(read_file(dir / "m/model.json"), meta) << c.name;
    EXPECT_EQ(read_file(dir / "in.txt"), "some text\n") << c.name;
    EXPECT_FALSE(file_exists(dir / "out.ids")) << c.name;
  }
}

}  // namespace
