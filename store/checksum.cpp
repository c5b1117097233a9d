/*
 * Renders 64-bit hashes as fixed-width hexadecimal text.
 */
#include "store/checksum.h"

#include <cstdio>

namespace store {

std::string hex64(uint64_t v) {
  // Sixteen digits plus the terminating null.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

std::string Checksum::hex() const { return hex64(hash_); }

}  // namespace store
