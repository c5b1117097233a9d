// InputFile: a text input named on the command line, a file or "-" for
// standard input, read line by line with the line number kept for messages.
// It reads the descriptor itself, so that a read error (EIO, a directory
// redirected into standard input) is told apart from the end of the input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "store/checksum.h"

namespace store {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path` ("-": standard input). The name shown in messages is the
  // path, or "<stdin>". Standard input can be opened once in a process: a
  // second reader of it would get nothing, so that is a usage error.
  base::Status open(const std::string& path);
  // Opens a file of a model directory: a regular file only, never through a
  // symbolic link, and never blocking on a FIFO planted in its place (such a
  // file is refused with the advice to remove it).
  base::Status open_model_file(const std::string& path);
  // Opens the share of the file `path` that starts at byte `begin` and ends
  // before byte `end`: the lines whose first byte lies in [begin, end), read
  // whole even where they run on past `end`. The first line is numbered
  // lines_before + 1 (the lines of the shares before this one).
  base::Status open_share(const std::string& path, uint64_t begin, uint64_t end, long long lines_before);

  // Reads the next line without its line end (a carriage return before the
  // line feed is dropped too, and a UTF-8 byte-order mark before the first
  // line); false at the end of the input and after a read error.
  bool next_line(std::string& line);
  // Reads up to n bytes as they are (for binary files; do not mix with
  // next_line); returns the number read, less than n only at the end of the
  // input or after a read error.
  size_t read_bytes(char* out, size_t n);
  // True when reading stopped because of an error rather than the end.
  bool failed() const { return error_ != 0; }
  // "cannot read NAME: reason" after a read error, else ok.
  base::Status read_status() const;

  const std::string& name() const { return name_; }
  // From now on, keeps the length and checksum of the bytes read (call it
  // right after open; off otherwise, as most inputs never need them).
  void keep_checksum() { keep_sum_ = true; }
  // The length and checksum of the bytes read since keep_checksum().
  const Checksum& checksum() const { return sum_; }
  // The number of the line last read, counting from 1.
  long long line_number() const { return line_number_; }

 private:
  base::Status open(const std::string& path, int flags);
  bool fill();
  void close();

  int fd_ = -1;
  bool owns_fd_ = false;
  std::string name_;
  std::vector<char> buf_;
  size_t pos_ = 0, end_ = 0;
  bool at_end_ = false;
  int error_ = 0;
  long long line_number_ = 0;
  uint64_t base_ = 0;            // the file offset of buf_[0]
  uint64_t limit_ = UINT64_MAX;  // no line starting at or after it is read
  bool bom_possible_ = true;     // the next line is the file's first
  bool keep_sum_ = false;
  Checksum sum_;
};

// "NAME:LINE: message", or "NAME:LINE:COLUMN: message" when column > 0.
std::string where(const std::string& name, long long line, size_t column = 0);

// Text from the input as a message shows it: control bytes and bytes that
// are not UTF-8 as \xNN, cut after `max_bytes` bytes with "..." added.
std::string shown(const std::string& text, size_t max_bytes = 40);

}  // namespace store
