/*
 * Finds command-line paths that lead to one file before anything is written. check_distinct gives
 * each named path an Identity, then compares the pairs and reports the first clash; absolute_path
 * works apart from this.
 */
#include "store/file_identity.h"

#include <sys/stat.h>

#include <filesystem>

namespace store {

namespace {

struct Identity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string path;  // for a file not there yet

  bool operator==(const Identity& o) const {
    if (exists != o.exists) return false;
    return exists ? dev == o.dev && ino == o.ino : path == o.path;
  }
};

// stat() follows links, so a link and its target get the same device and inode.
Identity identity(const std::string& path) {
  Identity id;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return id;
  }
  std::error_code ec;
  // Resolves links in the part of the path that exists and normalises the rest.
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  id.path = ec ? path : p.string();
  return id;
}

}  // namespace

base::Status check_distinct(const std::vector<NamedFile>& files) {
  // Standard input and output, and options not given, name no file.
  std::vector<const NamedFile*> named;
  std::vector<Identity> ids;
  for (const NamedFile& f : files)
    if (!f.path.empty() && f.path != "-") {
      named.push_back(&f);
      ids.push_back(identity(f.path));
    }
  for (size_t i = 0; i < named.size(); ++i)
    for (size_t j = i + 1; j < named.size(); ++j) {
      const NamedFile &a = *named[i], &b = *named[j];
      // Two inputs may share a file; a clash needs an output on at least one side.
      if ((a.output || b.output) && ids[i] == ids[j])
        return base::Status::usage(a.option + " and " + b.option + " name the same file (" + b.path + ")");
    }
  return base::Status::ok();
}

std::string absolute_path(const std::string& path) {
  if (path.empty() || path == "-") return path;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  // Purely textual, links unresolved: in /w, "a/../b" becomes "/w/b".
  return ec ? path : p.lexically_normal().string();
}

}  // namespace store
