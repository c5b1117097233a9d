#include "src/doc.h"

#include <cstdint>
#include <limits>

#include "kernel/term_walk.h"
#include "src/check.h"

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads one decimal int at `pos` as formatted stream input does: white space
// skipped, an optional sign, then digits. False when no int can be read
// there, including a value outside the range of int.
bool read_int(const std::string& s, size_t& pos, int& out) {
  size_t i = pos;
  while (i < s.size() && is_space(s[i])) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i >= s.size() || !is_digit(s[i])) return false;
  const int64_t limit = neg ? -static_cast<int64_t>(std::numeric_limits<int>::min())
                            : std::numeric_limits<int>::max();
  int64_t v = 0;
  bool overflow = false;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > limit) {
      overflow = true;
      v = limit;
    }
  }
  if (overflow) return false;
  out = static_cast<int>(neg ? -v : v);
  pos = i;
  return true;
}

}  // namespace

Doc::Doc(const std::string& s) { read_doc(s); }

void Doc::read_doc(const std::string& s) {
  size_t pos = 0;
  int w;
  while (read_int(s, pos, w)) ws.push_back(w);
}

int Doc::get_w(int i) const {
  BTM_CHECK(static_cast<size_t>(i) < ws.size(), "i < ws.size()");
  return ws[i];
}

void Doc::gen_biterms(std::vector<Biterm>& bs, int win) const {
  kernel::for_each_window_term(
      ws.data(), size(), win, [&](int a, int b) { bs.emplace_back(a, b, -1); },
      [&](int a, int b, int c) { bs.emplace_back(a, b, c); });
}
