#include "store/file_group.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace store {

namespace fs = std::filesystem;

namespace {

// One output on its way: the temporary, the target and the earlier file's
// kept link ("" when there was no earlier file).
struct Step {
  std::string tmp;
  std::string target;
  std::string kept;
  bool replaced = false;
};

// Links the regular file `target` to a new hidden name beside it and
// returns that name in `kept`; returns the errno of a failure.
int keep_earlier(const std::string& target, std::string& kept) {
  const std::string name = fs::path(target).filename().string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string tmpl = parent_dir(target) + "/." + name + ".old-XXXXXX";
    // mkstemp only picks a free name: link() needs it absent.
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return errno;
    ::close(fd);
    ::unlink(tmpl.c_str());
    if (::link(target.c_str(), tmpl.c_str()) == 0) {
      kept = tmpl;
      return 0;
    }
    if (errno == EEXIST) continue;
    // A file system without hard links keeps a copy instead.
    if (errno != EPERM && errno != ENOTSUP && errno != EMLINK) return errno;
    std::error_code ec;
    fs::copy_file(target, tmpl, ec);
    if (!ec) {
      kept = tmpl;
      return 0;
    }
    ::unlink(tmpl.c_str());
    return ec.value();
  }
  return EEXIST;
}

void roll_back(std::vector<Step>& steps) {
  for (Step& s : steps) {
    if (s.replaced) {
      if (s.kept.empty()) ::unlink(s.target.c_str());
      else if (::rename(s.kept.c_str(), s.target.c_str()) == 0) s.kept.clear();
      sync_dir(parent_dir(s.target));
    }
    if (!s.kept.empty()) ::unlink(s.kept.c_str());
    if (!s.tmp.empty() && !s.replaced) ::unlink(s.tmp.c_str());
  }
}

base::Status failure(std::vector<Step>& steps, const std::string& target, int err) {
  roll_back(steps);
  return base::Status::data("cannot replace " + target + ": " + std::strerror(err) +
                            " (no output was changed)");
}

}  // namespace

void remove_kept_files(const std::string& target) {
  if (target.empty() || target == "-") return;
  const std::string prefix = "." + fs::path(target).filename().string() + ".old-";
  std::error_code ec;
  for (fs::directory_iterator it(parent_dir(target), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
        it->symlink_status(ec).type() == fs::file_type::regular)
      ::unlink(it->path().c_str());
  }
}

base::Status publish_together(const std::vector<AtomicFile*>& files) {
  std::vector<Step> steps;
  for (AtomicFile* f : files) {
    Step s;
    s.target = f->path();
    s.tmp = f->detach();
    steps.push_back(s);
  }
  for (Step& s : steps) {
    if (s.tmp.empty()) continue;
    struct stat st;
    if (::lstat(s.target.c_str(), &st) != 0) {
      if (errno != ENOENT) return failure(steps, s.target, errno);
      continue;
    }
    if (S_ISDIR(st.st_mode)) return failure(steps, s.target, EISDIR);
    if (int err = keep_earlier(s.target, s.kept)) return failure(steps, s.target, err);
  }
  for (Step& s : steps) {
    if (s.tmp.empty()) continue;
    if (::rename(s.tmp.c_str(), s.target.c_str()) != 0) return failure(steps, s.target, errno);
    s.replaced = true;
  }
  for (Step& s : steps) {
    if (!s.kept.empty()) ::unlink(s.kept.c_str());
    if (s.replaced) sync_dir(parent_dir(s.target));
  }
  return base::Status::ok();
}

}  // namespace store
