// The tool's version, from the project version in CMake.
#pragma once

namespace btm_cli {

#ifndef BTM_CLI_VERSION
#define BTM_CLI_VERSION "unknown"
#endif
const char kToolVersion[] = BTM_CLI_VERSION;

}  // namespace btm_cli
