// The tools' version, from the project version in CMake.
#pragma once

namespace base {

#ifndef BTM_VERSION
#define BTM_VERSION "unknown"
#endif
const char kToolVersion[] = BTM_VERSION;

}  // namespace base
