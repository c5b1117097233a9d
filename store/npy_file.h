// The .npy form of an array of doubles (NumPy's format version 1.0): the
// magic "\x93NUMPY", the version 1 0, the header's length (u16, little
// endian), the header {'descr': '<f8', 'fortran_order': False, 'shape': (...), }
// padded with spaces and ended by "\n" so that the data starts at a multiple
// of 64 bytes, then the values as little-endian float64 in C order.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace store {

// The header of an array of `shape` (one dimension: "(K,)").
std::string npy_header(const std::vector<size_t>& shape);
// Writes the header and the `n` values at `v` (n is the product of shape).
void write_npy(std::ostream& out, const std::vector<size_t>& shape, const double* v, size_t n);

}  // namespace store
