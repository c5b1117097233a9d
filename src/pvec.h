// Pvec: the numeric vector of counts and distributions, with element access
// that reports a bad index and stops the run, summation, normalisation, a
// one-line text form and readers of numbers from text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "kernel/normalize.h"
#include "kernel/num_text.h"
#include "src/check.h"

template <class T>
class Pvec {
 public:
  Pvec() = default;
  // n elements, all zero.
  explicit Pvec(size_t n) : p(n) {}
  // The numbers of `line`, read as loadString reads them.
  explicit Pvec(const std::string& line) { loadString(line); }
  // Element-wise conversion, e.g. counts (int) into doubles.
  template <class U>
  explicit Pvec(const Pvec<U>& v) {
    resize(v.size());
    for (int i = 0; static_cast<size_t>(i) < v.size(); ++i) p[i] = static_cast<T>(v[i]);
  }

  size_t size() const { return p.size(); }
  void resize(size_t n) { p.resize(n); }
  void assign(size_t n, const T& v) { p.assign(n, v); }

  // Element i; an index outside [0, size) is reported on standard output and
  // stops the run.
  T& operator[](int i) {
    if (!in_range(i)) bad_index(i);
    return p[i];
  }
  const T& operator[](int i) const {
    BTM_CHECK(in_range(i), "i<p.size()");
    return p[i];
  }

  // Sum in ascending index order, plain double additions.
  double sum() const { return kernel::ordered_sum(p.data(), p.size()); }

  // Each element becomes (value + smoother) / (n * smoother + sum).
  void normalize(double smoother) {
    double s = sum();
    BTM_CHECK(s >= 0, "s>=0");
    kernel::normalize(p.data(), p.size(), smoother, s);
  }

  // Every value in the stream's default format, each followed by `delim`.
  std::string str(char delim) const {
    std::string out;
    out.reserve(p.size() * 12);
    append_str(out, delim);
    return out;
  }
  // Appends the text form of str() to `out`.
  void append_str(std::string& out, char delim) const {
    if constexpr (std::is_same_v<T, double>) {
      num_text::append_doubles(out, p.data(), p.size(), delim);
    } else {
      for (size_t i = 0; i < p.size(); ++i) {
        num_text::append_double(out, static_cast<double>(p[i]));
        out.push_back(delim);
      }
    }
  }

  // Writes the text form to the file `pt`, with no line end. A file that
  // cannot be created, or a write that fails, ends the process with -1.
  void write(const std::string& pt, char delim) const {
    std::ofstream wf(pt);
    if (!wf) {
      std::cout << "Path not exists:" << pt << std::endl;
      std::exit(-1);
    }
    wf << str(delim);
    wf.close();
    if (wf.fail()) {
      std::cout << "Write failed:" << pt << std::endl;
      std::exit(-1);
    }
  }

  // Replaces the elements by the numbers of `line`, up to the first text
  // that is not a number.
  void loadString(const std::string& line) {
    p.clear();
    std::istringstream is(line);
    read_numbers(is);
  }
  // Reads the file `inf` as one sequence of numbers across all its lines.
  // A file that cannot be opened ends the process with status 1.
  void loadFile(const std::string& inf) {
    p.clear();
    std::ifstream rf(inf);
    if (!rf) {
      std::printf("[Error] %s%s\n", "file not find:", inf.c_str());
      std::exit(1);
    }
    loadFileStream(rf);
  }
  void loadFileStream(std::ifstream& rf) {
    p.clear();
    read_numbers(rf);
  }

  std::vector<T> to_vector() const { return p; }

 private:
  bool in_range(int i) const { return static_cast<size_t>(static_cast<int64_t>(i)) < p.size(); }
  [[noreturn]] __attribute__((noinline, cold)) void bad_index(int i) const {
    std::cout << "ERR: index=" << i << ", size=" << p.size() << std::endl;
    check::fail("i < p.size()", __FILE__, __LINE__);
  }
  void read_numbers(std::istream& is) {
    T v;
    while (is >> v) p.push_back(v);
  }

  std::vector<T> p;
};
