// Contiguous shares: n items (documents, words, bytes of a file) split into
// `parts` runs as even as integers allow, share i being
// [share_begin(n, i, parts), share_begin(n, i + 1, parts)). The first
// n % parts shares are not the longer ones: the remainder is spread over
// all of them. Written without the product n * i, which could overflow.
#pragma once

namespace kernel {

template <class T>
constexpr T share_begin(T n, T i, T parts) {
  return n / parts * i + n % parts * i / parts;
}

}  // namespace kernel
