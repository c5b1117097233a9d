/*
 * Formats integers as decimal text for use in file names.
 */
#include "src/str_util.h"

#include <sstream>

namespace str_util {

std::string itos(int n) {
  std::ostringstream os;
  os << n;
  return os.str();
}

}  // namespace str_util
