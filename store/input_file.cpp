/*
 * Reads a descriptor through one buffer, which fill() replaces whole once next_line or read_bytes
 * has used it up. base_ plus pos_ is the file offset of the next unread byte, and open_share
 * relies on it to stop at the end of its share. Errors are kept in error_, so a false or short
 * result has to be followed by failed() or read_status(). The functions at the end build message
 * text from input positions and raw input.
 */
#include "store/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace store {

namespace {

// Set once standard input has a reader.
bool stdin_taken = false;

const size_t kBufferSize = 1 << 16;

}  // namespace

InputFile::~InputFile() { close(); }

// Standard input is never owned, so descriptor 0 stays open here.
void InputFile::close() {
  if (owns_fd_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  owns_fd_ = false;
}

base::Status InputFile::open_model_file(const std::string& path) {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the type can be
  // checked at all.
  base::Status st = open(path, O_NOFOLLOW | O_NONBLOCK);
  if (!st.is_ok()) return st;
  struct stat info;
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    close();
    return base::Status::data(path +
                              " is not a regular file (a FIFO, a socket or a device): a model directory "
                              "holds only its own files; remove it");
  }
  // Reads block as usual from here on.
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  return base::Status::ok();
}

base::Status InputFile::open(const std::string& path) { return open(path, 0); }

// Resets the whole reading state, so an object can be opened again; this also turns the checksum
// off, which is why keep_checksum() comes after it.
base::Status InputFile::open(const std::string& path, int flags) {
  close();
  line_number_ = 0;
  base_ = 0;
  limit_ = UINT64_MAX;
  bom_possible_ = true;
  pos_ = end_ = 0;
  at_end_ = false;
  error_ = 0;
  keep_sum_ = false;
  sum_ = Checksum();
  buf_.resize(kBufferSize);
  if (path == "-") {
    name_ = "<stdin>";
    if (stdin_taken)
      return base::Status::usage("standard input (-) is named twice; only one input can read it");
    stdin_taken = true;
    fd_ = 0;
    return base::Status::ok();
  }
  name_ = path;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0 && errno == ELOOP && (flags & O_NOFOLLOW))
    return base::Status::data(path +
                              " is not a regular file (a symbolic link): a model directory holds only its "
                              "own files; remove it");
  if (fd < 0) return base::Status::data("cannot open " + path + ": " + std::strerror(errno));
  struct stat st;
  // Opening a directory for reading succeeds; without this test the failure would only come at the
  // first read.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return base::Status::data("cannot read " + path + ": it is a directory");
  }
  fd_ = fd;
  owns_fd_ = true;
  return base::Status::ok();
}

// In "ab\ncd\n" the shares [0,4) and [4,6) split "cd". The first reads both lines, as "cd" starts
// at byte 3. The second sees 'c' at byte 3, starts there, skips "cd" and is at its end, 6, with no
// line left.
base::Status InputFile::open_share(const std::string& path, uint64_t begin, uint64_t end,
                                   long long lines_before) {
  if (path == "-")
    return base::Status::usage(
        "a run on several processes reads its input from a file, not standard input");
  base::Status st = open(path);
  if (!st.is_ok()) return st;
  // The share begins with the line that starts in it: after the line end
  // before `begin`, or at `begin` itself when the byte before is one.
  uint64_t start = begin;
  if (begin > 0) {
    char c = 0;
    ssize_t n;
    do n = ::pread(fd_, &c, 1, static_cast<off_t>(begin - 1));
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      error_ = errno;
      return read_status();
    }
    if (n == 1 && c != '\n') {
      start = begin - 1;  // skip the rest of the line holding byte begin - 1
    }
  }
  if (::lseek(fd_, static_cast<off_t>(start), SEEK_SET) < 0)
    return base::Status::data("cannot read " + path + ": " + std::strerror(errno));
  base_ = start;
  bom_possible_ = start == 0;
  if (start != begin) {
    std::string rest;
    next_line(rest);  // the end of a line that the share before holds
    if (failed()) return read_status();
  }
  // Set only after the skip, which counted a line of its own and had to run without the limit.
  line_number_ = lines_before;
  limit_ = end;
  return base::Status::ok();
}

// Call it only when pos_ equals end_: unread bytes would be overwritten.
bool InputFile::fill() {
  if (at_end_ || error_ != 0) return false;
  for (;;) {
    ssize_t n = ::read(fd_, buf_.data(), buf_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      return false;
    }
    if (n == 0) {
      at_end_ = true;
      return false;
    }
    // end_ still holds the length of the previous block, so this moves base_ past it; before the
    // first read it is 0.
    base_ += end_;
    pos_ = 0;
    end_ = static_cast<size_t>(n);
    if (keep_sum_) sum_.add(buf_.data(), end_);
    return true;
  }
}

bool InputFile::next_line(std::string& line) {
  line.clear();
  // Only the start of a line is tested against the limit, so a line that begins before it is read
  // whole.
  if (base_ + pos_ >= limit_) return false;
  bool any = false;
  for (;;) {
    if (pos_ == end_ && !fill()) break;
    any = true;
    const char* start = buf_.data() + pos_;
    const void* nl = std::memchr(start, '\n', end_ - pos_);
    if (nl) {
      const size_t len = static_cast<const char*>(nl) - start;
      line.append(start, len);
      pos_ += len + 1;
      break;
    }
    line.append(start, end_ - pos_);
    pos_ = end_;
  }
  // A last line without a line feed still counts, but a line cut short by a read error is dropped.
  if (error_ != 0 || !any) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (bom_possible_ && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
  bom_possible_ = false;
  ++line_number_;
  return true;
}

size_t InputFile::read_bytes(char* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (pos_ == end_ && !fill()) break;
    const size_t take = std::min(n - done, end_ - pos_);
    std::memcpy(out + done, buf_.data() + pos_, take);
    pos_ += take;
    done += take;
  }
  return done;
}

base::Status InputFile::read_status() const {
  if (error_ == 0) return base::Status::ok();
  return base::Status::data("cannot read " + name_ + ": " + std::strerror(error_));
}

std::string where(const std::string& name, long long line, size_t column) {
  std::string s = name + ":" + std::to_string(line) + ":";
  if (column > 0) s += std::to_string(column) + ":";
  return s + " ";
}

namespace {

// The length of the UTF-8 sequence that starts at s[i] (2 to 4), 0 when
// none does.
size_t utf8_sequence(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // Bytes 0x80 to 0xC1 start no sequence and give 0; those above 0xF4 fall into the 3 branch and
  // are turned away by the next test.
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
  if (c >= 0xF5 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

std::string shown(const std::string& text, size_t max_bytes) {
  std::string out;
  size_t i = 0;
  // The limit counts input bytes and is tested between characters: a three-byte one starting at
  // byte 39 is kept whole with a limit of 40.
  for (; i < text.size() && i < max_bytes;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const size_t n = c >= 0x80 ? utf8_sequence(text, i) : 0;
    if (n > 0) {
      out.append(text, i, n);
      i += n;
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
    ++i;
  }
  if (i < text.size()) out += "...";
  return out;
}

}  // namespace store
