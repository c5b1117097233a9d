// str_util: small text helpers.
#pragma once

#include <string>

namespace str_util {

// The decimal text of n, as an output string stream writes an int.
std::string itos(int n);

}  // namespace str_util
