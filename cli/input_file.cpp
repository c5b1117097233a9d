/*
 * Reads text line by line through one pointer, aimed at either the object's own file or std::cin,
 * so the reading code need not tell them apart. open() must succeed before next_line() or
 * failed(), which dereference it.
 */
#include "cli/input_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace btm_cli {

Status InputFile::open(const std::string& path) {
  line_number_ = 0;
  if (path == "-") {
    name_ = "<stdin>";
    in_ = &std::cin;
    return Status::ok();
  }
  name_ = path;
  std::error_code ec;
  // Some platforms let a directory be opened and fail only on reading. The error code overload
  // keeps this test from throwing.
  if (std::filesystem::is_directory(path, ec))
    return Status::data("cannot read " + path + ": it is a directory");
  file_.open(path, std::ios::binary);
  if (!file_) return Status::data("cannot open " + path + ": " + std::strerror(errno));
  in_ = &file_;
  return Status::ok();
}

bool InputFile::next_line(std::string& line) {
  if (!std::getline(*in_, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  ++line_number_;
  return true;
}

bool InputFile::failed() const { return in_->bad(); }

std::string where(const std::string& name, long long line, size_t column) {
  std::string s = name + ":" + std::to_string(line) + ":";
  if (column > 0) s += std::to_string(column) + ":";
  return s + " ";
}

}  // namespace btm_cli
