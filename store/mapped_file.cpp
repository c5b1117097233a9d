/*
 * Maps a regular file and closes its descriptor at once, since a mapping outlives it; the pointer
 * from data() is good only while the object lives.
 */
#include "store/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace store {

MappedFile::~MappedFile() {
  if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
}

base::Status MappedFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Status::data("cannot open " + path + ": " + std::strerror(errno));
  struct stat sb;
  if (::fstat(fd, &sb) != 0) {
    // Saved first, because close() may change errno.
    const int err = errno;
    ::close(fd);
    return base::Status::data("cannot read " + path + ": " + std::strerror(err));
  }
  if (!S_ISREG(sb.st_mode)) {
    ::close(fd);
    return base::Status::data("cannot read " + path + ": not a regular file");
  }
  size_ = static_cast<size_t>(sb.st_size);
  // mmap() refuses a length of zero, so an empty file succeeds with data() null and size() 0.
  if (size_ > 0) {
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      const int err = errno;
      ::close(fd);
      // Keeps size() in step with data(), which is still null.
      size_ = 0;
      return base::Status::data("cannot read " + path + ": " + std::strerror(err));
    }
    data_ = static_cast<const unsigned char*>(p);
    // Read front to back once: let the kernel read ahead.
    ::madvise(p, size_, MADV_SEQUENTIAL);
  }
  ::close(fd);
  return base::Status::ok();
}

}  // namespace store
