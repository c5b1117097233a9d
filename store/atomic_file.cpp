/*
 * Streams bytes through a checksumming buffer into a temporary file, then renames it over the
 * target. open() chooses between a temporary and, for a device or FIFO, the target itself.
 * finish() has to succeed before publish(), which checks finished_. Errors after opening go
 * through fail(), which drops the temporary and so leaves the earlier target in place.
 */
#include "store/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <streambuf>
#include <vector>

namespace store {

namespace fs = std::filesystem;

// A buffered output stream over a file descriptor that keeps the error of
// the first failed write.
class AtomicFile::FdBuf : public std::streambuf {
 public:
  explicit FdBuf(int fd) : fd_(fd), buf_(1 << 16) { setp(buf_.data(), buf_.data() + buf_.size()); }
  int error() const { return error_; }
  const Checksum& checksum() const { return sum_; }

 protected:
  int_type overflow(int_type c) override {
    // A successful drain empties the buffer, so there is room for c below.
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    const char* p = pbase();
    // Hashed once, outside the write loop, so bytes that need several partial writes are not
    // counted twice.
    sum_.add(p, pptr() - p);
    while (error_ == 0 && p < pptr()) {
      ssize_t n = ::write(fd_, p, pptr() - p);
      // The call was interrupted before it wrote anything, so the same bytes are tried again.
      if (n < 0 && errno == EINTR) continue;
      // A return of zero counts as an I/O error; otherwise the loop could spin without progress.
      if (n <= 0) error_ = n < 0 ? errno : EIO;
      else p += n;
    }
    setp(buf_.data(), buf_.data() + buf_.size());
    return error_ == 0;
  }

  int fd_;
  std::vector<char> buf_;
  int error_ = 0;
  Checksum sum_;  // of every byte handed to write()
};

namespace {

// The permissions a newly created file would get: 0666 less the umask.
mode_t new_file_mode() {
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
  // 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

const char kTemporaryMark[] = ".tmp-";

}  // namespace

std::string parent_dir(const std::string& path) {
  fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

void sync_dir(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string AtomicFile::target_of_temporary(const std::string& name) {
  // Searches from the end, so a target whose own name contains the mark is still recovered whole.
  // For ".pz.tmp-a1B2c3" the mark is at 3 and the result is "pz"; a mark below 2 would leave an
  // empty name.
  const size_t mark = name.rfind(kTemporaryMark);
  if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) return "";
  return name.substr(1, mark - 1);
}

void AtomicFile::attach(int fd) {
  fd_ = fd;
  buf_ = std::make_unique<FdBuf>(fd_);
  out_ = std::make_unique<std::ostream>(buf_.get());
  finished_ = false;
}

AtomicFile::AtomicFile() = default;

AtomicFile::~AtomicFile() { discard(); }

base::Status AtomicFile::open(const std::string& path) {
  discard();
  path_ = path;
  direct_ = false;
  // A device, a FIFO or a socket is written into as it is: replacing it by
  // a regular file would destroy it (think of /dev/null).
  struct stat target;
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode)) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return base::Status::data("cannot open " + path + ": " + std::strerror(errno));
    direct_ = true;
    attach(fd);
    return base::Status::ok();
  }
  std::string name = fs::path(path).filename().string();
  // The temporary sits in the target's directory because rename() cannot cross file systems.
  std::string tmpl = parent_dir(path) + "/." + name + kTemporaryMark + "XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0)
    return base::Status::data("cannot create a file beside " + path + ": " + std::strerror(errno));
  // Recorded only once mkstemp has created the file and filled in its name, so discard() cannot
  // unlink a path that was never made.
  tmp_ = tmpl;
  // A file that is replaced keeps its permission bits; a new one gets the
  // usual ones.
  ::fchmod(fd, exists && S_ISREG(target.st_mode) ? (target.st_mode & 07777) : new_file_mode());
  attach(fd);
  return base::Status::ok();
}

std::ostream& AtomicFile::stream() { return *out_; }

const Checksum& AtomicFile::checksum() const { return buf_->checksum(); }

std::string AtomicFile::detach() {
  std::string tmp = tmp_;
  tmp_.clear();
  return tmp;
}

base::Status AtomicFile::write_status() {
  out_->flush();
  // Checked before the stream state, because the buffer knows the actual error number and the
  // stream knows only that something failed.
  if (buf_->error() != 0) return fail("cannot write ", buf_->error());
  if (!*out_) return fail("cannot write ", EIO);
  return base::Status::ok();
}

base::Status AtomicFile::finish() {
  base::Status st = write_status();
  if (!st.is_ok()) return st;
  // Skipped for direct targets, since devices and FIFOs may not support fsync.
  if (!direct_ && ::fsync(fd_) != 0) return fail("cannot write ", errno);
  int fd = fd_;
  // Cleared before close(), so that discard() does not close the same descriptor again if close()
  // reports an error.
  fd_ = -1;
  if (::close(fd) != 0) return fail("cannot write ", errno);
  finished_ = true;
  return base::Status::ok();
}

base::Status AtomicFile::publish() {
  if (!finished_) return base::Status::data("cannot replace " + path_ + ": the file is not complete");
  if (direct_) return base::Status::ok();
  if (::rename(tmp_.c_str(), path_.c_str()) != 0) return fail("cannot replace ", errno);
  // The temporary name no longer exists, so discard() must not try to unlink it.
  tmp_.clear();
  sync_dir(parent_dir(path_));
  return base::Status::ok();
}

base::Status AtomicFile::commit() {
  base::Status st = finish();
  return st.is_ok() ? publish() : st;
}

// Takes the error by value, since the system calls in discard() may overwrite errno before the
// message is built.
base::Status AtomicFile::fail(const std::string& what, int err) {
  discard();
  return base::Status::data(what + path_ + ": " + std::strerror(err));
}

void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
  tmp_.clear();
  finished_ = false;
}

}  // namespace store
