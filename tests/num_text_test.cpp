// num_text::append_double must write exactly what a default-state output
// stream writes for a double, since the model files are built with it.
#include "kernel/num_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "src/pvec.h"

namespace {

// The reference text comes from a fresh stream on each call, so it has the default precision of
// six significant digits and no flag left over from an earlier value.
std::string ByStream(double v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

// The "x" is cut off again before the comparison. If append_double replaced the string instead of
// appending, substr(1) would cut the first character of the number, so 0.5 would come back as ".5"
// and fail.
std::string ByNumText(double v) {
  std::string s = "x";  // appends after what is there
  num_text::append_double(s, v);
  return s.substr(1);
}

// Copying the bytes keeps the exact pattern, NaN payloads included. A cast would convert the
// integer's numeric value instead.
double FromBits(uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

void ExpectSameText(const std::vector<double>& values, const char* what) {
  int mismatches = 0;
  for (double v : values) {
    const std::string want = ByStream(v), got = ByNumText(v);
    // The count goes up only when the texts differ, and it goes on past ten. The output stays
    // short for long lists, while the check at the end still reports the full number of
    // mismatches.
    if (want != got && ++mismatches <= 10) {
      // Hexfloat shows the exact value. In the default format, two neighbouring doubles would
      // mostly print the same six digits and could not be told apart.
      ADD_FAILURE() << what << ": value " << std::hexfloat << v << " stream \"" << want << "\" num_text \""
                    << got << "\"";
    }
  }
  EXPECT_EQ(mismatches, 0) << what << " (" << values.size() << " values)";
}

// These texts are written out by hand, so this test does not rest on the stream as the others do.
// For example, 1234567 has seven digits and is rounded to six, giving 1.23457e+06.
TEST(NumText, ExamplesOfTheDefaultFormat) {
  struct Case {
    double v;
    const char* text;
  };
  // clang-format off
  const Case cases[] = {
      {2, "2"},          {0.5, "0.5"},         {1.0 / 3, "0.333333"}, {0.0001, "0.0001"},
      {1.234e-05, "1.234e-05"}, {100000, "100000"}, {1e6, "1e+06"}, {1234567, "1.23457e+06"},
      {-0.0, "-0"},      {0, "0"},             {1e-300, "1e-300"},    {9.80873e-05, "9.80873e-05"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(ByNumText(c.v), c.text) << c.text;
}

TEST(NumText, NonFiniteAndSignedZero) {
  // volatile keeps the compiler from folding the division, so the NaN is the one the processor
  // makes at run time, with the sign bit it sets.
  volatile double zero = 0.0;
  const double runtime_nan = zero / zero;  // sign bit set on x86
  const double inf = std::numeric_limits<double>::infinity();
  const double qnan = std::numeric_limits<double>::quiet_NaN();
  ExpectSameText({-0.0, 0.0, inf, -inf, qnan, -qnan, runtime_nan, -runtime_nan,
                  FromBits(0x7FF0000000000001ull), FromBits(0xFFF8000000000001ull)},
                 "non-finite and signed zero");
}

// The default format takes six significant digits and uses the exponent form when the decimal
// exponent after rounding is below -4 or at least 6. So 999999.4 stays 999999, while 999999.5 may
// round up to 1e+06 and change form. Values such as 1234565 are exact ties at the sixth digit.
TEST(NumText, FormatBoundariesAndTies) {
  // clang-format off
  std::vector<double> v = {
      1e-5,      1e-4,        9.99999e-5, 9.999995e-5, 9.9999949e-5, 0.000099999951, 0.0001234565,
      0.0001234575, 1.234565,  12.34565,   999999.0,    999999.4,     999999.5,       999998.5,
      1e6,       1000005.0,   1234565.0,  1234575.0,   99999.95,     99999.949999,   0.1,
      0.123456789, 5e-324,    2.2250738585072014e-308, 2.2250738585072009e-308,
      std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
      std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::epsilon(), 1e100, 1e-100, 123456, 1234567, 0.5, 2.5, 0.25,
  };
  // clang-format on
  // Neighbours around the exponent-form switches and powers of ten.
  for (double b : {1e-5, 1e-4, 1e6, 1e5, 1.0, 10.0, 0.1, 9.999995e-5, 999999.5, 99999.95}) {
    // Twenty steps towards zero and twenty away from it give 40 of the closest doubles around each
    // base, so a switch of form that is off by one step shows up.
    double lo = b, hi = b;
    for (int i = 0; i < 20; ++i) {
      lo = std::nextafter(lo, 0.0);
      hi = std::nextafter(hi, 1e300);
      v.push_back(lo);
      v.push_back(hi);
    }
  }
  // The negatives go into a copy, because pushing into v while looping over it could reallocate it
  // and invalidate the loop's iterators.
  std::vector<double> with_negatives = v;
  for (double x : v) with_negatives.push_back(-x);
  ExpectSameText(with_negatives, "boundaries");
}

TEST(NumText, RandomValuesOverAllMagnitudes) {
  // A fixed seed repeats the same values on each run with one standard library. The distributions
  // may map the engine's output differently in another library.
  std::mt19937_64 gen(20240611);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  // The range runs past both ends of double on purpose: powers near -330 underflow to zero, and a
  // mantissa above about 1.8 with exponent 308 overflows to infinity.
  std::uniform_int_distribution<int> exp10(-330, 308);
  std::vector<double> v;
  for (int i = 0; i < 60000; ++i) v.push_back(mant(gen) * std::pow(10.0, exp10(gen)));
  // Decimal values with few digits, where the sixth digit decides rounding.
  std::uniform_int_distribution<int> digits(0, 9999999);
  std::uniform_int_distribution<int> shift(-12, 12);
  for (int i = 0; i < 30000; ++i) v.push_back(digits(gen) * std::pow(10.0, shift(gen)));
  // Arbitrary bit patterns: every exponent, subnormals, NaNs and infinities.
  for (int i = 0; i < 60000; ++i) v.push_back(FromBits(gen()));
  // Subnormals.
  std::uniform_int_distribution<uint64_t> sub(1, (1ull << 52) - 1);
  // Patterns from 1 to 2^52 - 1 leave the exponent field zero, which makes them positive
  // subnormals. Random 64-bit patterns hit that field only about once in 2048 draws.
  for (int i = 0; i < 5000; ++i) v.push_back(FromBits(sub(gen)));
  ExpectSameText(v, "random values");
}

TEST(NumText, WholeProbabilityRowAsModelFileLine) {
  // A p(w|z)-like row: (count + beta) / (total + W * beta) for W = 10195.
  const int W = 10195;
  const double beta = 0.1;
  std::mt19937 gen(5);
  std::geometric_distribution<int> counts(0.3);
  std::vector<int> c(W);
  long total = 0;
  for (int& x : c) total += (x = gen() % 4 == 0 ? counts(gen) : 0);
  Pvec<double> row(static_cast<size_t>(W));
  // The denominator is at least W * beta = 1019.5, so a word with count 0 gets at most 0.1 /
  // 1019.5 = 9.81e-05 and is written in exponent form. Larger counts can reach the plain form, so
  // the row can mix both.
  for (int w = 0; w < W; ++w) row[w] = (c[w] + beta) / (static_cast<double>(total) + W * beta);

  std::ostringstream os;
  for (int w = 0; w < W; ++w) os << row[w] << ' ';
  const std::string text = row.str(' ');
  EXPECT_EQ(text, os.str());
  EXPECT_EQ(text.back(), ' ');

  std::string appended = "prefix";
  row.append_str(appended, ' ');
  EXPECT_EQ(appended, "prefix" + os.str());
}

TEST(NumText, AppendInt) {
  // The last value is the smallest long long. Its magnitude does not fit in a long long, so an
  // implementation that simply negates the number would overflow. It is written as a subtraction
  // because the literal itself would not fit either.
  for (long long n :
       {0LL, 7LL, -7LL, 2147483647LL, -2147483648LL, 9223372036854775807LL, -9223372036854775807LL - 1}) {
    std::string s = "a";
    num_text::append_int(s, n);
    std::ostringstream os;
    os << "a" << n;
    EXPECT_EQ(s, os.str());
  }
}

}  // namespace
