#include "kernel/num_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace num_text {

namespace {

// printf's %.6g through to_chars with a precision: exact for every value.
char* write_precise(char* p, double v) {
  return std::to_chars(p, p + kMaxDoubleText, v, std::chars_format::general, 6).ptr;
}

// Exact powers of ten: every one up to 1e22 is a double.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// v * 10^(5 - x) with a single rounding.
double scale(double v, int x) { return x <= 5 ? v * kPow10[5 - x] : v / kPow10[x - 5]; }

// The 6 significant digits of v rounded to nearest and its decimal
// exponent, for 1e-15 <= v < 1e15. The scaled value carries an error of at
// most 1.2e-10 (one rounding below 1e6), so whenever it lies more than 1e-9
// from a rounding midpoint its rounding is that of v itself. False when it
// is too close to one to tell; the caller then formats v exactly.
bool six_digits(double v, char* d, int& x) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int e2 = static_cast<int>((bits >> 52) & 0x7FF) - 1023;  // v in [2^e2, 2^(e2+1))
  x = static_cast<int>(std::floor(e2 * 0.30102999566398120));
  double s = scale(v, x);
  for (int step = 0; step < 2; ++step) {
    if (std::abs(s - 999999.5) < 1e-9 || std::abs(s - 99999.5) < 1e-9) return false;
    if (s >= 999999.5) s = scale(v, ++x);
    else if (s < 99999.5) s = scale(v, --x);
  }
  if (s >= 999999.5 || s < 99999.5) return false;
  const long whole = static_cast<long>(s);  // s is positive: truncation is floor
  const double frac = s - static_cast<double>(whole);
  if (std::abs(frac - 0.5) < 1e-9) return false;
  long r = whole + (frac > 0.5);
  if (r == 1000000) {
    r = 100000;
    ++x;
  }
  for (int i = 5; i >= 0; --i, r /= 10) d[i] = static_cast<char>('0' + r % 10);
  return true;
}

// Writes the 6 digits (d1 is not 0) with decimal exponent exp as %g does:
// plain notation for -4 <= exp < 6, else d.ddddde+XX; trailing zeros of
// the fraction dropped, and the point with them.
char* write_g(char* p, const char* d, int exp) {
  int last = 5;
  while (last > 0 && d[last] == '0') --last;
  if (exp < -4 || exp >= 6) {
    *p++ = d[0];
    if (last > 0) {
      *p++ = '.';
      for (int i = 1; i <= last; ++i) *p++ = d[i];
    }
    *p++ = 'e';
    *p++ = exp < 0 ? '-' : '+';
    int a = exp < 0 ? -exp : exp;
    if (a < 10) *p++ = '0';
    if (a >= 100) *p++ = static_cast<char>('0' + a / 100);
    if (a >= 10) *p++ = static_cast<char>('0' + a / 10 % 10);
    *p++ = static_cast<char>('0' + a % 10);
  } else if (exp >= 0) {
    for (int i = 0; i <= exp; ++i) *p++ = d[i];
    if (last > exp) {
      *p++ = '.';
      for (int i = exp + 1; i <= last; ++i) *p++ = d[i];
    }
  } else {
    *p++ = '0';
    *p++ = '.';
    for (int i = exp + 1; i < 0; ++i) *p++ = '0';
    for (int i = 0; i <= last; ++i) *p++ = d[i];
  }
  return p;
}

}  // namespace

char* write_double(char* p, double v) {
  char d[6];
  int x;
  if (v >= 1e-15 && v < 1e15 && six_digits(v, d, x)) return write_g(p, d, x);
  return write_precise(p, v);
}

double read_back(double v) {
  char buf[kMaxDoubleText];
  char* end = write_double(buf, v);
  double r = 0;
  std::from_chars(buf, end, r);
  return r;
}

void append_double(std::string& out, double v) {
  char buf[kMaxDoubleText];
  out.append(buf, write_double(buf, v));
}

void append_doubles(std::string& out, const double* v, size_t n, char delim) {
  const size_t start = out.size();
  out.resize(start + n * (kMaxDoubleText + 1));
  char* p = &out[start];
  for (size_t i = 0; i < n; ++i) {
    p = write_double(p, v[i]);
    *p++ = delim;
  }
  out.resize(p - out.data());
}

void append_int(std::string& out, long long n) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

}  // namespace num_text
