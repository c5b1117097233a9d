// Progress: reports the iterations of a long run on standard error. On a
// terminal one line is rewritten in place (at most ten times a second);
// otherwise a plain line is written for the first and last iteration and at
// most every few seconds between.
// A line that carries a log-likelihood is always written and kept.
//
//   iter 120/500  elapsed 14.2s  left 45.0s  1.21M terms/s  loglik/term -20.8731
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace btm {

class Progress {
 public:
  // `terms` is the work of one iteration; `quiet` silences everything.
  // Iterations are numbered from `first` up to `iterations` (a resumed run
  // starts after the ones done before).
  Progress(std::ostream& out, bool terminal, bool quiet, int iterations, uint64_t terms, int first = 1);

  // Iteration `it` (from 1) has finished.
  void iteration_done(int it, std::optional<double> loglik = std::nullopt);
  // Ends the rewritten line of a terminal.
  void finish();

  // What the line of iteration `it` reports, `elapsed` seconds after the
  // start: the seconds left at this pace and the terms swept per second
  // (0 before any time has passed).
  struct Pace {
    double left = 0;
    double terms_per_second = 0;
  };
  Pace pace(int it, double elapsed) const;
  // Seconds since the start.
  double elapsed() const;

  // "4.2s", "3m07s", "2h05m".
  static std::string duration_text(double seconds);
  // "950 terms/s", "12.5k terms/s", "1.21M terms/s".
  static std::string rate_text(double per_second);

 private:
  using Clock = std::chrono::steady_clock;
  std::string line(int it, double elapsed, std::optional<double> loglik) const;

  std::ostream& out_;
  bool terminal_;
  bool quiet_;
  int iterations_;
  uint64_t terms_;
  int first_;
  Clock::time_point start_;
  double last_plain_ = -1e9;    // seconds since start of the last plain line
  double last_rewrite_ = -1e9;  // seconds since start of the last terminal rewrite
  size_t last_width_ = 0;       // width of the rewritten line
  bool open_line_ = false;
};

}  // namespace btm
