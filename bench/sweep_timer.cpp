// sweep-timer: times Gibbs sweeps of the library's estimation (the btm
// program's Model) or of the engine's trainer on a corpus file, and prints
// nanoseconds per term of one sweep.
#include <CLI/CLI.hpp>

#include <chrono>
#include <fstream>
#include <iostream>

#include "doc.h"
#include "model.h"
#include "sampler.h"
#include "trainer.h"

namespace {

double now_s() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Subclass reaching the protected state: load, initialise and sweep without
// the model-file writes, so that only the sweeps are timed.
engine::Corpus read_corpus(const std::string& path) {
  engine::Corpus c;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) c.add_doc(Doc(line).get_ws());
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  std::string corpus_path, engine_name = "trainer";
  engine::TrainConfig cfg;
  int iterations = 2;
  CLI::App app{"Times Gibbs sweeps: nanoseconds per term of one sweep."};
  app.add_option("corpus", corpus_path, "corpus of word ids")->required();
  app.add_option("--engine", engine_name, "model (the btm estimation) or trainer")->capture_default_str();
  app.add_option("--topics", cfg.K)->capture_default_str();
  app.add_option("--vocab-size", cfg.W)->capture_default_str();
  app.add_option("--threads", cfg.threads)->capture_default_str();
  app.add_option("--iterations", iterations)->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  engine::Corpus corpus = read_corpus(corpus_path);
  engine::Trainer trainer(corpus, cfg);
  double n = static_cast<double>(trainer.terms());
  if (engine_name == "model") {
    // Whole runs of 0 and `iterations` sweeps; the difference is the sweeps.
    auto run = [&](int iters) {
      Sampler::fix_init_seed(1);
      Model m(cfg.K, cfg.W, cfg.alpha, cfg.beta, iters, 1 << 30, false);
      std::streambuf* old = std::cout.rdbuf(nullptr);
      double t0 = now_s();
      m.run(corpus_path, "/tmp/");
      double t = now_s() - t0;
      std::cout.rdbuf(old);
      return t;
    };
    double t0 = run(0), t1 = run(iterations);
    std::cout << (t1 - t0) / iterations / n * 1e9 << "\n";
    return 0;
  }
  trainer.initialize();
  double t0 = now_s();
  for (int i = 0; i < iterations; ++i) trainer.sweep();
  std::cout << (now_s() - t0) / iterations / n * 1e9 << "\n";
  return 0;
}
