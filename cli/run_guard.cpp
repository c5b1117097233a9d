/*
 * Runs a subcommand and turns its status, or an exception that escapes it, into one error line and
 * an exit code. The handlers go from specific to general, since bad_alloc and system_error both
 * derive from std::exception and would otherwise be reported as internal errors.
 */
#include "cli/run_guard.h"

#include <exception>
#include <iostream>
#include <new>
#include <system_error>

namespace btm_cli {

int exit_status(const base::Status& st) {
  switch (st.kind()) {
    case base::Status::Kind::ok: return 0;
    case base::Status::Kind::usage: return 2;
    case base::Status::Kind::data: return 1;
    case base::Status::Kind::memory: return 1;
  }
  // Reached only if the kind matches no enumerator above.
  return 1;
}

int run_guarded(const std::string& name, const std::function<base::Status()>& run, std::ostream& err) {
  std::string message;
  try {
    base::Status st = run();
    if (st.is_ok()) return 0;
    err << "btm-cli " << name << ": " << st.message() << "\n";
    return exit_status(st);
  } catch (const std::bad_alloc&) {
    message = "out of memory";
  } catch (const std::system_error& e) {
    message = std::string("system error: ") + e.what();
  } catch (const std::exception& e) {
    message = std::string("internal error: ") + e.what();
  } catch (...) {
    message = "internal error";
  }
  // Pushes out buffered normal output before the error line is written.
  std::cout.flush();
  err << "btm-cli " << name << ": " << message << "\n";
  return 1;
}

}  // namespace btm_cli
