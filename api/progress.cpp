/*
 * Turns iteration numbers into progress lines with elapsed time, time left and speed, and decides
 * which of them to print. iteration_done() builds the text through line() and pace(), then either
 * rewrites one terminal line or appends plain lines. The throttles compare seconds since
 * construction, so the object should be made when the run starts. A terminal line can still be
 * open after the last iteration, so finish() has to come before other output.
 */
#include "api/progress.h"

#include <algorithm>
#include <cstdio>

namespace btm {

namespace {

const double kPlainInterval = 5.0;    // seconds between plain lines
const double kRewriteInterval = 0.1;  // seconds between rewrites of a terminal line

std::string format(const char* fmt, double a, double b = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

}  // namespace

Progress::Progress(std::ostream& out, bool terminal, bool quiet, int iterations, uint64_t terms, int first)
    : out_(out), terminal_(terminal), quiet_(quiet), iterations_(iterations), terms_(terms), first_(first),
      start_(Clock::now()) {}

std::string Progress::duration_text(double s) {
  if (s < 60) return format("%.1fs", s);
  long t = static_cast<long>(s);
  if (t < 3600) return std::to_string(t / 60) + "m" + format("%02.0f", t % 60) + "s";
  return std::to_string(t / 3600) + "h" + format("%02.0f", (t % 3600) / 60) + "m";
}

std::string Progress::rate_text(double r) {
  if (r >= 1e6) return format("%.2fM terms/s", r / 1e6);
  if (r >= 1e4) return format("%.1fk terms/s", r / 1e3);
  return format("%.0f terms/s", r);
}

// A resumed run averages over its own iterations only: with first_ 101, iterations_ 500, it 120
// and 40 s elapsed, done is 20, so 2 s each and 760 s left. The floor of 1 avoids a division by
// zero when it is first_ - 1.
Progress::Pace Progress::pace(int it, double elapsed) const {
  const int done = std::max(1, it - first_ + 1);  // iterations of this run
  Pace p;
  p.left = elapsed / done * (iterations_ - it);
  if (elapsed > 0) p.terms_per_second = static_cast<double>(terms_) * done / elapsed;
  return p;
}

double Progress::elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

std::string Progress::line(int it, double elapsed, std::optional<double> loglik) const {
  std::string s = "iter " + std::to_string(it) + "/" + std::to_string(iterations_);
  s += "  elapsed " + duration_text(elapsed);
  const Pace p = pace(it, elapsed);
  s += "  left " + duration_text(p.left);
  if (elapsed > 0) s += "  " + rate_text(p.terms_per_second);
  if (loglik) s += "  loglik/term " + format("%.4f", *loglik);
  return s;
}

void Progress::iteration_done(int it, std::optional<double> loglik) {
  if (quiet_) return;
  const double elapsed = this->elapsed();
  std::string text = line(it, elapsed, loglik);
  bool last = it == iterations_;
  if (terminal_) {
    if (!last && !loglik && elapsed - last_rewrite_ < kRewriteInterval) return;
    last_rewrite_ = elapsed;
    // The width is taken before padding, so the blanks cover the tail of a longer previous line
    // without counting towards the next one.
    size_t width = text.size();
    if (width < last_width_) text.append(last_width_ - width, ' ');
    out_ << '\r' << text;
    last_width_ = width;
    open_line_ = true;
    // The newline keeps this line; the next carriage return would otherwise overwrite it.
    if (loglik) finish();
    out_.flush();
    return;
  }
  bool due = it == first_ || last || elapsed - last_plain_ >= kPlainInterval;
  if (!due && !loglik) return;
  out_ << text << '\n';
  out_.flush();
  last_plain_ = elapsed;
}

void Progress::finish() {
  if (!open_line_) return;
  out_ << '\n';
  out_.flush();
  open_line_ = false;
  last_width_ = 0;
}

}  // namespace btm
