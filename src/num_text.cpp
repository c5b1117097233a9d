#include "num_text.h"

#include <charconv>

namespace num_text {

void append_double(std::string& out, double v) {
  char buf[32];
  // to_chars with a precision is defined as printf's conversion with that
  // precision, so this is byte-identical to the stream's default format.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  out.append(buf, res.ptr);
}

void append_int(std::string& out, long long n) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

}  // namespace num_text
