/*
 * Supports the tests with scratch directories, whole-file reads and writes, child processes and
 * comparisons of texts, models and trainer state. A command line run passes through three layers:
 * the program's path is put before the arguments, the child changes directory and executes it, and
 * the lowest layer owns the pipes and turns the way the child ended into a status. A separate
 * launcher returns at once with the process id instead of a result.
 */
#include "tests/test_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef BTM_CLI_EXE
#include <nlohmann/json.hpp>

#include "store/checksum.h"
#endif

namespace fs = std::filesystem;

namespace testing_support {

TempDir::TempDir() {
  // mkdtemp writes the final name over the X's in place, so it needs a writable string, not a
  // constant.
  std::string tmpl = (fs::temp_directory_path() / "btm_test_XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error code, a failed removal is not thrown; an exception leaving a destructor would
  // end the test program.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

bool file_exists(const std::string& path) { return fs::exists(path); }

namespace {
// Reads until end of file or an error, then closes the descriptor, so the caller must not close it
// again.
std::string drain(int fd) {
  std::string s;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, n);
  close(fd);
  return s;
}
}  // namespace

RunResult run_in_child(const std::function<void()>& body, const std::string& input) {
  // Text still buffered at the fork would be copied into the child and written twice.
  std::cout.flush();
  std::fflush(nullptr);
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child must drop its copy of in[1] above all: while a write end stays open, its standard
    // input never reaches end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    body();
    // _exit runs no destructors or exit handlers, so what the body printed has to be flushed by
    // hand.
    std::cout.flush();
    std::fflush(nullptr);
    _exit(0);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Input, output and errors move at the same time. Done one after another, a full pipe could
  // leave the child blocked on one stream while the parent waits on another.
  std::thread feeder([&] {
    size_t off = 0;
    while (off < input.size()) {
      ssize_t n = write(in[1], input.data() + off, input.size() - off);
      if (n <= 0) break;
      off += n;
    }
    close(in[1]);
  });
  RunResult r;
  std::thread err_reader([&] { r.err = drain(err[0]); });
  r.out = drain(out[0]);
  err_reader.join();
  feeder.join();
  int st = 0;
  waitpid(pid, &st, 0);
  // A child killed by a signal reports 128 plus its number, so SIGKILL (9) gives 137.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& cwd,
                      const std::string& input, const std::function<void()>& before_exec) {
  return run_in_child(
      [&] {
        // Status 126 means the directory could not be entered, 127 that the program could not be
        // started. The hook runs between the two, already inside the child, so its changes don't
        // touch the test process.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        if (before_exec) before_exec();
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
      },
      input);
}

void limit_file_size(unsigned long bytes) {
  // Ignoring the signal makes a write past the limit fail with an error instead of killing the
  // process. Both the ignored signal and the limit survive execv.
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

RunResult run_cli(std::vector<std::string> args, const TempDir& dir, const std::string& input) {
  args.insert(args.begin(), cli_exe());
  return run_program(args, dir.path(), input);
}

std::string regex_literal(const std::string& s) {
  std::string r;
  for (char c : s) {
    // Puts a backslash before each special character, so "a.b" becomes "a\.b" and matches only
    // itself.
    if (std::string(".[]{}()\\*+?^$|").find(c) != std::string::npos) r.push_back('\\');
    r.push_back(c);
  }
  return r;
}

void stdout_to_stderr() {
  // Flushed first, so that text printed earlier still reaches the old standard output. The
  // redirection lasts for the rest of the process.
  std::cout.flush();
  std::fflush(stdout);
  dup2(2, 1);
}

std::string layout_btm_run(const TempDir& root, const std::string& corpus) {
  fs::create_directories(root / "output/model");
  fs::create_directories(root / "work");
  write_file(root / "output/dwid_pt", corpus);
  return root / "work";
}

std::string btm_exe() { return BTM_EXE; }
std::string sample_text_exe() {
  return (std::filesystem::path(cli_exe()).parent_path() / "btm-sample-text").string();
}
#ifdef BTM_CLI_EXE
std::string cli_exe() { return BTM_CLI_EXE; }

void write_model_file(const std::string& model_dir, const std::string& name, const std::string& text) {
  write_file(model_dir + "/" + name, text);
  store::Checksum sum;
  sum.add(text.data(), text.size());
  const std::string meta = model_dir + "/model.json";
  nlohmann::json j = nlohmann::json::parse(read_file(meta));
  // A name such as "a.pz" updates the "pz" entry, and other names "pw_z". The size and checksum
  // are taken from the new text, so model.json, which must already exist, agrees with the file.
  const std::string key = name.size() > 3 && name.compare(name.size() - 3, 3, ".pz") == 0 ? "pz" : "pw_z";
  j["files"][key] = {{"name", name}, {"bytes", sum.bytes()}, {"fnv1a64", sum.hex()}};
  write_file(meta, j.dump(2) + "\n");
}
#else
// No such program is expected, so execv fails and the run ends with status 127.
std::string cli_exe() { return "btm-cli-not-built"; }
#endif

namespace {

// Line `n` (from 1) of `text`, cut to at most 60 characters around `column`.
std::string line_excerpt(const std::string& text, size_t start, size_t column) {
  size_t end = text.find('\n', start);
  std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // Column 100 shows characters 70 to 129. The start can't pass the end of the line, since both
  // texts agree up to the column.
  size_t from = column > 30 ? column - 30 : 0;
  std::string cut = line.substr(from, 60);
  return (from > 0 ? "..." : "") + cut + (from + 60 < line.size() ? "..." : "");
}

}  // namespace

std::string prior_for_empty_rows(const std::string& rows, const std::string& pz_row) {
  std::istringstream in(rows);
  std::string line, out;
  while (std::getline(in, line)) {
    std::istringstream values(line);
    std::string v;
    // A blank line yields no value, so it counts as not all nan and is kept.
    bool all_nan = static_cast<bool>(values >> v);
    do all_nan = all_nan && (v == "nan" || v == "-nan");
    while (all_nan && values >> v);
    // pz_row must bring its own newline; only kept lines have one added.
    out += all_nan ? pz_row : line + "\n";
  }
  return out;
}

::testing::AssertionResult same_text(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  size_t line_start = i == 0 ? 0 : actual.rfind('\n', i - 1);
  line_start = line_start == std::string::npos || i == 0 ? 0 : line_start + 1;
  const long long line = 1 + std::count(actual.begin(), actual.begin() + i, '\n');
  const size_t column = i - line_start;
  return ::testing::AssertionFailure()
         << "the texts differ at byte " << i << " (line " << line << ", column " << column + 1
         << "); sizes " << actual.size() << " and " << expected.size() << " bytes\n"
         << "  actual:   " << line_excerpt(actual, line_start, column) << "\n"
         << "  expected: " << line_excerpt(expected, line_start, column);
}

std::vector<std::pair<std::string, std::string>> directory_files(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string()[0] != '.')
      files.emplace_back(e.path().filename().string(), read_file(e.path().string()));
  // Directory iteration has no fixed order; sorting by name lets two listings be compared
  // directly.
  std::sort(files.begin(), files.end());
  return files;
}

kernel::Corpus to_corpus(const synth::PlantedCorpus& planted) {
  kernel::Corpus c;
  for (const auto& d : planted.docs) c.add_doc(d);
  return c;
}

// A planted topic counts as found when its first three words are all among the five likeliest
// words of a learned topic. Each learned topic can serve one planted topic only, and the lowest
// free index wins.
int recovered_topics(const synth::PlantedCorpus& planted, const kernel::TopicModel& m) {
  const int n = std::min(5, m.W);
  std::vector<std::vector<int>> learned(m.K);
  for (int k = 0; k < m.K; ++k) {
    std::vector<int> ids(m.W);
    for (int w = 0; w < m.W; ++w) ids[w] = w;
    std::partial_sort(ids.begin(), ids.begin() + n, ids.end(),
                      [&](int a, int b) { return m.pw(k, a) > m.pw(k, b); });
    learned[k].assign(ids.begin(), ids.begin() + n);
  }
  std::vector<bool> used(m.K, false);
  int found = 0;
  for (const auto& topic : planted.topics) {
    for (int k = 0; k < m.K; ++k) {
      bool all = !used[k];
      for (int r = 0; r < 3 && all; ++r)
        all = std::count(learned[k].begin(), learned[k].end(), topic[r]) == 1;
      if (all) {
        used[k] = true;
        ++found;
        break;
      }
    }
  }
  return found;
}

std::string state_of(const engine::Trainer& t) {
  std::ostringstream out;
  t.write_state(out);
  return out.str();
}

base::Status read_state_from(engine::Trainer& t, const std::string& bytes) {
  size_t at = 0;
  return t.read_state([&](char* b, size_t n) {
    // Hands out at most what is left: 10 bytes asked for 8 at a time give 8, then 2, then 0 at the
    // end.
    n = std::min(n, bytes.size() - at);
    std::memcpy(b, bytes.data() + at, n);
    at += n;
    return n;
  });
}

// Doesn't wait: the caller gets the process id and has to reap the child. Its output is discarded.
pid_t start_cli(const std::vector<std::string>& args, const std::string& cwd) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    FILE* null = std::fopen("/dev/null", "w");
    if (null) {
      dup2(fileno(null), 1);
      dup2(fileno(null), 2);
    }
    std::vector<std::string> all = {cli_exe()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

}  // namespace testing_support
