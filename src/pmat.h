// Pmat: a matrix held as a list of Pvec rows (rows may differ in length),
// with the reader of the matrix text file, one row per line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "src/check.h"
#include "src/pvec.h"

template <class T>
class Pmat {
 public:
  Pmat() = default;
  // M rows of N zeros.
  Pmat(int M, int N) {
    array.resize(M);
    for (int i = 0; i < M; ++i) array[i].resize(N);
  }
  Pmat(const Pmat&) = delete;
  Pmat& operator=(const Pmat&) = delete;

  // Exactly M rows of N elements; kept values stay, new ones are zero.
  void resize(int M, int N) {
    array.resize(M);
    for (int i = 0; i < M; ++i) array[i].resize(N);
  }

  // Row m. An index outside the matrix is reported on standard output and
  // stops the run: there is no row to hand back.
  Pvec<T>& operator[](int m) {
    if (static_cast<size_t>(static_cast<int64_t>(m)) >= array.size()) bad_row(m);
    return array[m];
  }

  int rows() const { return static_cast<int>(array.size()); }
  // Length of the first row; 0 without rows.
  int cols() const { return array.empty() ? 0 : static_cast<int>(array[0].size()); }

  void add_row(const Pvec<double>& v) { array.push_back(v); }

  // Appends one row per line of the file `inf`. A file that cannot be opened
  // ends the process with status 1.
  void load(const std::string& inf) {
    std::ifstream rf(inf);
    if (!rf) {
      std::printf("[Error] %s%s\n", "file not find:", inf.c_str());
      std::exit(1);
    }
    loadFileStream(rf);
  }
  void loadFileStream(std::ifstream& rf) {
    std::string line;
    while (std::getline(rf, line)) add_row(Pvec<double>(line));
  }

 private:
  [[noreturn]] __attribute__((noinline, cold)) void bad_row(int m) const {
    std::cout << "ERR Row(i):" << m << " " << array.size() << std::endl;
    check::fail("m < array.size()", __FILE__, __LINE__);
  }

  std::vector<Pvec<T>> array;
};
