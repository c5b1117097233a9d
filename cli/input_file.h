// InputFile: a text input named on the command line, a file or "-" for
// standard input, read line by line with the line number kept for messages.
#pragma once

#include <fstream>
#include <istream>
#include <string>

#include "cli/status.h"

namespace btm_cli {

class InputFile {
 public:
  // Opens `path` ("-": standard input). The name shown in messages is the
  // path, or "<stdin>".
  Status open(const std::string& path);

  // Reads the next line without its line end (a carriage return before the
  // line feed is dropped too); false at the end of the input.
  bool next_line(std::string& line);
  // True when reading stopped because of an error rather than the end.
  bool failed() const;

  const std::string& name() const { return name_; }
  // The number of the line last read, counting from 1.
  long long line_number() const { return line_number_; }

 private:
  std::ifstream file_;
  std::istream* in_ = nullptr;
  std::string name_;
  long long line_number_ = 0;
};

// "NAME:LINE: message", or "NAME:LINE:COLUMN: message" when column > 0.
std::string where(const std::string& name, long long line, size_t column = 0);

}  // namespace btm_cli
