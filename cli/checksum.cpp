/*
 * Renders the hash as 16 lowercase hex digits, padded with zeros.
 */
#include "cli/checksum.h"

#include <cstdio>

namespace btm_cli {

std::string Checksum::hex() const {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash_));
  return buf;
}

}  // namespace btm_cli
