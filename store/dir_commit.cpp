#include "store/dir_commit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "store/atomic_file.h"
#include "store/input_file.h"
#include "store/model_files.h"

namespace store {

namespace fs = std::filesystem;

const char kSaveLock[] = "";  // the directory itself
const char kTrainLock[] = ".btm-train.lock";
const char kJournal[] = ".btm-commit";

namespace {

std::string base_name(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace

std::string in_dir(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

base::Status DirLock::lock(const std::string& dir, const std::string& name, Mode mode, bool wait,
                           bool* busy) {
  unlock();
  if (busy) *busy = false;
  const std::string path = name.empty() ? (dir.empty() ? "." : dir) : in_dir(dir, name);
  // Never through a symbolic link planted in the directory: O_CREAT would
  // create its target anywhere.
  int fd = name.empty() ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                        : ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && !name.empty() && (errno == EACCES || errno == EROFS || errno == EPERM))
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // No directory there (or no right to it): there is nothing to keep
    // apart, and the read that follows reports what is wrong.
    if (errno == EACCES || errno == EROFS || errno == EPERM || errno == ENOENT || errno == ENOTDIR)
      return base::Status::ok();
    return base::Status::data("cannot lock " + path + ": " + std::strerror(errno));
  }
  const int op = (mode == Mode::shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
  while (::flock(fd, op) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK && busy) {
      *busy = true;
      return base::Status::ok();
    }
    return base::Status::data("cannot lock " + path + ": " + std::strerror(err));
  }
  fd_ = fd;
  return base::Status::ok();
}

void DirLock::unlock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  fd_ = -1;
}

base::Status commit_group(const std::string& dir,
                          const std::vector<std::pair<std::string, std::string>>& renames) {
  base::Status st = check_own_file(in_dir(dir, kJournal));
  if (!st.is_ok()) return st;
  AtomicFile journal;
  st = journal.open(in_dir(dir, kJournal));
  if (!st.is_ok()) return st;
  for (const auto& [tmp, target] : renames)
    journal.stream() << base_name(tmp) << '\t' << base_name(target) << '\n';
  st = journal.commit();
  if (!st.is_ok()) return st;
  return complete_commit(dir);
}

base::Status check_own_file(const std::string& path) {
  struct stat info;
  // A directory in the way cannot be written through: the commit's rename
  // fails on it and says so.
  if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))
    return base::Status::ok();
  return base::Status::data(path + " is not a regular file (" +
                            (S_ISLNK(info.st_mode) ? "a symbolic link" : "a FIFO, a socket or a device") +
                            "): a model directory holds only its own files; remove it");
}

bool commit_pending(const std::string& dir) {
  std::error_code ec;
  return fs::exists(in_dir(dir, kJournal), ec);
}

namespace {

// A temporary's name ends in the six letters and digits that mkstemp
// picked, and in nothing else.
bool made_by_mkstemp(const std::string& tmp) {
  if (tmp.size() < 6) return false;
  return std::all_of(tmp.end() - 6, tmp.end(),
                     [](char c) {
                       return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                     }) &&
         tmp.compare(tmp.size() - 11, 5, ".tmp-") == 0;
}

}  // namespace

base::Status complete_commit(const std::string& dir) {
  const std::string path = in_dir(dir, kJournal);
  if (!commit_pending(dir)) return base::Status::ok();
  InputFile in;
  base::Status st = in.open_model_file(path);
  if (!st.is_ok()) return st;
  std::string line;
  std::vector<std::pair<std::string, std::string>> renames;
  while (in.next_line(line)) {
    const size_t tab = line.find('\t');
    const std::string tmp = line.substr(0, tab),
                      target = tab == std::string::npos ? "" : line.substr(tab + 1);
    // Names only: a journal can never move a file out of its directory.
    if (tab == std::string::npos || tmp.empty() || target.empty() || tmp.find('/') != std::string::npos ||
        target.find('/') != std::string::npos)
      return base::Status::data(where(path, in.line_number()) + "not a journal line of btm-cli");
    // And only a temporary of a model's file onto that file: a crafted
    // journal cannot rename one file of the directory over another.
    if (AtomicFile::target_of_temporary(tmp) != target || !is_model_file_name(target) ||
        !made_by_mkstemp(tmp))
      return base::Status::data(where(path, in.line_number()) + "the journal names " + shown(tmp) +
                                " and " + shown(target) +
                                ", which are not a temporary and a file of the model");
    renames.emplace_back(tmp, target);
  }
  if (in.failed()) return in.read_status();
  for (const auto& [tmp, target] : renames) {
    const std::string from = in_dir(dir, tmp), to = in_dir(dir, target);
    struct stat info;
    if (::lstat(from.c_str(), &info) != 0 && errno == ENOENT) continue;  // renamed before the interruption
    // Only a temporary that a save wrote is put in place: never a link to
    // elsewhere or a FIFO planted under its name.
    st = check_own_file(from);
    if (!st.is_ok()) return st;
    if (::rename(from.c_str(), to.c_str()) != 0)
      return base::Status::data("cannot replace " + to + ": " + std::strerror(errno) +
                                " (the new model stays in " + from + "; the next run completes the save)");
  }
  sync_dir(dir);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return base::Status::data("cannot remove " + path + ": " + std::strerror(errno));
  sync_dir(dir);
  return base::Status::ok();
}

base::Status finish_interrupted_save(const std::string& dir) {
  DirLock lock;
  base::Status st = lock.lock(dir, kSaveLock, DirLock::Mode::exclusive, true);
  if (st.is_ok()) st = complete_commit(dir);
  return st.is_ok() ? st : st.prefixed("an interrupted save left " + dir + " unfinished: ");
}

}  // namespace store
