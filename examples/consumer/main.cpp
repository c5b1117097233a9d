// topics_of FILE K: the topics of a text file (one short document per
// line) through the installed C++ API, each as its five most probable words
// with their probabilities; the model is saved into FILE.model.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "api/model.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: topics_of FILE K\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (!in.eof()) {
    std::cerr << "topics_of: cannot read " << argv[1] << "\n";
    return 1;
  }
  btm::FitSettings fit;
  fit.n_topics = std::atoi(argv[2]);
  fit.n_iter = 50;
  fit.seed = 1;
  btm::VocabularySettings vocab;
  vocab.min_count = 2;
  btm::Model model;
  base::Status st = btm::Model::fit(btm::Documents::of_text(lines), fit, vocab, model);
  std::vector<std::vector<std::pair<std::string, double>>> top;
  if (st.is_ok()) st = model.top_words(5, top);
  if (st.is_ok()) st = model.save(std::string(argv[1]) + ".model");
  if (!st.is_ok()) {
    std::cerr << "topics_of: " << st.message() << "\n";
    return st.kind() == base::Status::Kind::usage ? 2 : 1;
  }
  for (size_t k = 0; k < top.size(); ++k) {
    std::cout << k << "  p(z)=" << model.topic_prior()[k] << " ";
    for (const auto& [word, p] : top[k]) std::cout << " " << word << " " << p;
    std::cout << "\n";
  }
  return 0;
}
