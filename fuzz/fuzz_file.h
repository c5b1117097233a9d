// The fuzz input as a file: the parsers read files, so each input is
// written to one temporary file of this process, which is then parsed.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzz {

// A directory of this process under the system's temporary folder,
// removed with its files when the process exits.
inline const std::string& work_dir() {
  struct Dir {
    std::string path;
    Dir() {
      std::string tmpl = "/tmp/btm-fuzz-XXXXXX";
      if (!mkdtemp(tmpl.data())) __builtin_trap();
      path = tmpl;
    }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Dir dir;
  return dir.path;
}

// Writes `size` bytes of `data` to work_dir()/name and returns its path.
inline std::string write_file(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = work_dir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) __builtin_trap();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) __builtin_trap();
  std::fclose(f);
  return path;
}

}  // namespace fuzz
