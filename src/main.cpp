// btm: learns a biterm topic model (with three-word terms) from the corpus
// ../output/dwid_pt, writes the model files into ../output/model/ and then
// infers every document's topic distribution into ../output/model/k50.pz_d.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "kernel/fixed_run.h"
#include "src/infer.h"
#include "src/model.h"

namespace {

// A monotonic clock in whole milliseconds.
int64_t clock_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main() {
  int K = fixed_run::topics;
  int W = fixed_run::vocab_size;
  double alpha = fixed_run::alpha;
  double beta = fixed_run::beta;
  int n_iter = fixed_run::iterations;
  int save_step = fixed_run::save_step;
  std::string docs_pt = fixed_run::corpus_path;
  std::string dir = fixed_run::model_dir;

  std::cout << "Run BTM, K=" << K << ", W=" << W << ", alpha=" << alpha << ", beta=" << beta
            << ", n_iter=" << n_iter << ", save_step=" << save_step << " ====" << std::endl;

  int64_t start = clock_ms();
  Model model(K, W, alpha, beta, n_iter, save_step, false);
  model.run(docs_pt, dir);
  int64_t end = clock_ms();
  std::printf("cost %fs\n", static_cast<int>(end - start) / 1000.0);

  std::string type = fixed_run::infer_mode;
  std::cout << "Run inference:K=" << K << ", type " << type << " ====" << std::endl;
  Infer inf(type, K);
  inf.run(docs_pt, dir);
  return 0;
}
