// Number text in the default format of a standard output stream.
#pragma once

#include <cstddef>
#include <string>

namespace num_text {

// Appends `v` as `std::ostream << v` writes it with a stream in its initial
// state: printf's %g with precision 6 in the classic locale ("0.333333",
// "1.234e-05", "1e+06", "-0", "nan", "-nan", "inf").
void append_double(std::string& out, double v);

// The longest text append_double writes ("-2.22507e-308").
constexpr int kMaxDoubleText = 16;
// Writes the same text at p, which has room for kMaxDoubleText characters;
// returns the end of the text.
char* write_double(char* p, double v);

// The double that the text of `v` (write_double's) reads back as: what a
// reader of the text files gets for a value that was written as `v`.
double read_back(double v);

// Appends every value of [v, v + n), each followed by `delim`.
void append_doubles(std::string& out, const double* v, size_t n, char delim);

// Appends `n` in plain decimal.
void append_int(std::string& out, long long n);

}  // namespace num_text
