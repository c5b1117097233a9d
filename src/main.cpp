// btm: learns a biterm topic model (with three-word terms) from the corpus
// ../output/dwid_pt, writes the model files into ../output/model/ and then
// infers every document's topic distribution into ../output/model/k50.pz_d.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "infer.h"
#include "model.h"

namespace {

// A monotonic clock in whole milliseconds.
int64_t clock_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main() {
  int K = 50;
  int W = 10195;
  double alpha = 5;
  double beta = 0.1;
  int n_iter = 5;
  int save_step = 100;
  std::string docs_pt = "../output/dwid_pt";
  std::string dir = "../output/model/";

  std::cout << "Run BTM, K=" << K << ", W=" << W << ", alpha=" << alpha << ", beta=" << beta
            << ", n_iter=" << n_iter << ", save_step=" << save_step << " ====" << std::endl;

  int64_t start = clock_ms();
  Model model(K, W, alpha, beta, n_iter, save_step, false);
  model.run(docs_pt, dir);
  int64_t end = clock_ms();
  std::printf("cost %fs\n", static_cast<int>(end - start) / 1000.0);

  std::string type = "sum_b";
  std::cout << "Run inference:K=" << K << ", type " << type << " ====" << std::endl;
  Infer inf(type, K);
  inf.run(docs_pt, dir);
  return 0;
}
