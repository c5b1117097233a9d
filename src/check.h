// Checks that stop the run. They are active in every build type; unlike
// <cassert> they do not disappear under NDEBUG.
#pragma once

namespace check {

// Flushes standard output, reports `expr` with the source file and line on
// standard error and aborts the process.
[[noreturn]] void fail(const char* expr, const char* file, int line);

}  // namespace check

// Stops the run when `cond` is false; `text` is the expression text reported.
#define BTM_CHECK(cond, text)                               \
  do {                                                      \
    if (!(cond)) ::check::fail((text), __FILE__, __LINE__); \
  } while (0)
