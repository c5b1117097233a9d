#include "src/check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace check {

namespace {
// Reports paths from the project's own folder ("src/pvec.h"), not the build
// machine's absolute path.
const char* short_path(const char* file) {
  const char* best = file;
  for (const char* p = std::strstr(file, "src/"); p; p = std::strstr(p + 1, "src/")) best = p;
  return best;
}
}  // namespace

void fail(const char* expr, const char* file, int line) {
  std::cout.flush();
  std::fflush(stdout);
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, short_path(file), line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace check
