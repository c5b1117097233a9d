/*
 * Calls the guard with small functions that return a status or throw, and compares the exit status
 * and the text left in a string stream. Success gives 0 and no text, a usage error gives 2, and
 * the data error and the four exceptions give 1.
 */
#include "cli/run_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

using base::Status;

// Whatever a subcommand returns or throws becomes one line and a status.
TEST(RunGuard, OutcomeToOneLineAndAnExitStatus) {
  struct Case {
    const char* name;
    std::function<Status()> run;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"ok", [] { return Status::ok(); }, 0, ""},
      {"usage", [] { return Status::usage("--top: bad"); }, 2, "btm-cli x: --top: bad\n"},
      {"data", [] { return Status::data("c.ids:1:1: bad"); }, 1, "btm-cli x: c.ids:1:1: bad\n"},
      {"bad_alloc", []() -> Status { throw std::bad_alloc(); }, 1, "btm-cli x: out of memory\n"},
      {"system_error",
       []() -> Status {
         // The standard library's what() joins the given text and the error's own message with a
         // colon, which is the part expected after "system error: ".
         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
       },
       1, "btm-cli x: system error: thread: Resource temporarily unavailable\n"},
      {"logic_error", []() -> Status { throw std::invalid_argument("bad K"); }, 1,
       "btm-cli x: internal error: bad K\n"},
      {"anything", []() -> Status { throw 7; }, 1, "btm-cli x: internal error\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    EXPECT_EQ(btm_cli::run_guarded("x", c.run, err), c.status) << c.name;
    EXPECT_EQ(err.str(), c.err) << c.name;
  }
}

}  // namespace
