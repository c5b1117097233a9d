// Helpers shared by the tests: temporary directories, whole files, and
// running a program with its output and exit status captured.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/status.h"
#include "engine/trainer.h"
#include "kernel/corpus.h"
#include "kernel/topic_model.h"
#include "synth/planted_corpus.h"

namespace testing_support {

// A fresh directory under the system's temporary folder, removed with all
// its contents when the object goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);
// The files of `dir` whose names do not start with a dot, with their
// contents, by name.
std::vector<std::pair<std::string, std::string>> directory_files(const std::string& dir);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `body` in a forked child, with `input` on its standard input and its
// standard output and error captured through pipes (not files, so a file-size
// limit set in the child spares them). The child ends with status 0 when
// `body` returns.
RunResult run_in_child(const std::function<void()>& body, const std::string& input = "");

// Runs `argv` in directory `cwd` with `input` on standard input; `before_exec`
// runs in the child just before the program starts.
RunResult run_program(const std::vector<std::string>& argv, const std::string& cwd,
                      const std::string& input = "", const std::function<void()>& before_exec = {});

// In a child: every write beyond `bytes` bytes of a file fails with EFBIG
// (SIGXFSZ ignored), as on a full disk.
void limit_file_size(unsigned long bytes);

// The planted documents as the engine's corpus.
kernel::Corpus to_corpus(const synth::PlantedCorpus& planted);

// The planted topics that a model recovered: those whose three leading
// words are all among the five most likely words of one learned topic of
// their own.
int recovered_topics(const synth::PlantedCorpus& planted, const kernel::TopicModel& model);

// The trainer's sampler state as write_state writes it, and that state read
// back into a trainer from `bytes`.
std::string state_of(const engine::Trainer& t);
base::Status read_state_from(engine::Trainer& t, const std::string& bytes);

// Starts the built btm-cli with `args` in `cwd`, its output thrown away,
// and returns its process id without waiting.
pid_t start_cli(const std::vector<std::string>& args, const std::string& cwd);

// Runs the built btm-cli with `args` in directory `dir`.
RunResult run_cli(std::vector<std::string> args, const TempDir& dir, const std::string& input = "");

// The regex text that matches `s` literally (POSIX extended syntax).
std::string regex_literal(const std::string& s);

// Inside a death-test statement: standard output joins standard error, so
// the report lines printed before a stop can be matched with the stop.
void stdout_to_stderr();

// Lays out <root>/output/model/ and <root>/work/, writes the corpus to
// <root>/output/dwid_pt and returns <root>/work, the directory from which
// btm finds its files.
std::string layout_btm_run(const TempDir& root, const std::string& corpus);

// The paths of the built programs.
std::string btm_exe();
std::string cli_exe();
// btm-sample-text, built beside btm-cli.
std::string sample_text_exe();

// Writes `text` as the model file `name` (k<K>.pz or k<K>.pw_z) of the
// model directory `model_dir` and records it in its model.json, as a save
// would: a model whose files belong together, whatever they hold.
void write_model_file(const std::string& model_dir, const std::string& name, const std::string& text);

// Success when the two texts are equal; otherwise a failure that says where
// they first differ (byte, line and column) and shows both lines there.
//   EXPECT_TRUE(same_text(read_file(path), expected));
::testing::AssertionResult same_text(const std::string& actual, const std::string& expected);

// btm's rows of p(z|d) with the row of every empty document (nan values
// alone) replaced by `pz_row` ("0.25 0.75 \n"): the rows that btm-cli
// infer and the API give the same documents.
std::string prior_for_empty_rows(const std::string& rows, const std::string& pz_row);

}  // namespace testing_support
