// Doc: the word ids of one corpus line, and the generation of its two- and
// three-word terms.
#pragma once

#include <string>
#include <vector>

#include "src/biterm.h"

class Doc {
 public:
  // Parses one line (without its line end).
  explicit Doc(const std::string& s);

  int size() const { return static_cast<int>(ws.size()); }
  const std::vector<int>& get_ws() const { return ws; }
  // The id at position i; a position outside the document stops the run.
  int get_w(int i) const;

  // Appends the terms to `bs`: for each position i, its pairs with the next
  // win-1 positions, then its triples within 10 positions. A triple whose
  // third id is -1 becomes a pair, as the Biterm constructor reads it.
  void gen_biterms(std::vector<Biterm>& bs, int win) const;

 private:
  void read_doc(const std::string& s);

  std::vector<int> ws;
};
