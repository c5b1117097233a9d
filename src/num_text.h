// Number text in the default format of a standard output stream.
#pragma once

#include <string>

namespace num_text {

// Appends `v` as `std::ostream << v` writes it with a stream in its initial
// state: printf's %g with precision 6 in the classic locale ("0.333333",
// "1.234e-05", "1e+06", "-0", "nan", "-nan", "inf").
void append_double(std::string& out, double v);

// Appends `n` in plain decimal.
void append_int(std::string& out, long long n);

}  // namespace num_text
