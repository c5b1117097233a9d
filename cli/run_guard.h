// The command-line edge of btm-cli: a subcommand's outcome as one message
// line and an exit status (0 success, 1 data or file error, 2 usage error).
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "base/status.h"

namespace btm_cli {

int exit_status(const base::Status& st);

// Runs the subcommand `name` and writes its failure to `err` as one line,
// "btm-cli NAME: message". Anything thrown that no layer below turned into
// a status (memory exhausted, threads that cannot be started, a broken
// precondition) ends the run the same way, with exit status 1, instead of
// aborting; the stack is unwound first, so no temporary file is left.
int run_guarded(const std::string& name, const std::function<base::Status()>& run, std::ostream& err);

}  // namespace btm_cli
