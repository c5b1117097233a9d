/*
 * Serialises an array of doubles to a stream: write_npy sends the header from npy_header first and
 * then the values in blocks. The bytes are made by shifts, so they come out the same whatever the
 * host's byte order.
 */
#include "store/npy_file.h"

#include <cstdint>
#include <cstring>

namespace store {

std::string npy_header(const std::vector<size_t>& shape) {
  std::string dict = "{'descr': '<f8', 'fortran_order': False, 'shape': (";
  for (size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) dict += ", ";
    dict += std::to_string(shape[i]);
  }
  if (shape.size() == 1) dict += ",";
  dict += "), }";
  // magic (6) + version (2) + length (2) + dict + padding + "\n"
  const size_t unpadded = 10 + dict.size() + 1;
  // The outer modulo yields no padding when the length already fits. For shape {5} the dict has 57
  // characters, so unpadded is 68 and 60 spaces bring the header to 128 bytes.
  dict.append((64 - unpadded % 64) % 64, ' ');
  dict += '\n';
  std::string out("\x93NUMPY\x01\x00", 8);
  out.push_back(static_cast<char>(dict.size() & 0xFF));
  out.push_back(static_cast<char>(dict.size() >> 8));
  return out + dict;
}

void write_npy(std::ostream& out, const std::vector<size_t>& shape, const double* v, size_t n) {
  out << npy_header(shape);
  std::string buf;
  const size_t chunk = 1 << 16;
  // Stops at the first block that finds the stream failed; the caller learns of it from the
  // stream's state.
  for (size_t i = 0; i < n && out; i += chunk) {
    const size_t end = i + chunk < n ? i + chunk : n;
    buf.resize((end - i) * 8);
    for (size_t j = i; j < end; ++j) {
      uint64_t bits;
      std::memcpy(&bits, &v[j], sizeof bits);
      for (int b = 0; b < 8; ++b) buf[(j - i) * 8 + b] = static_cast<char>(bits >> (8 * b));
    }
    out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
  }
}

}  // namespace store
