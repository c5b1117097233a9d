// Biterm: one term of a document, two or three word ids in ascending order
// (wz is -1 for a two-word term), and its topic z (-1 while unassigned).
#pragma once

#include <algorithm>

class Biterm {
 public:
  // Canonical order; w3 == -1 asks for a two-word term.
  Biterm(int w1, int w2, int w3) : z(-1) {
    if (w3 == -1) {
      wi = std::min(w1, w2);
      wj = std::max(w1, w2);
      wz = -1;
    } else {
      if (w1 > w2) std::swap(w1, w2);
      if (w2 > w3) std::swap(w2, w3);
      if (w1 > w2) std::swap(w1, w2);
      wi = w1;
      wj = w2;
      wz = w3;
    }
  }

  int get_wi() const { return wi; }
  int get_wj() const { return wj; }
  int get_wz() const { return wz; }
  int get_z() const { return z; }
  void set_z(int k) { z = k; }
  void reset_z() { z = -1; }

 private:
  int wi;
  int wj;
  int wz;
  int z;
};
