// sweep-timer: times Gibbs sweeps of the library's estimation (the btm
// program's Model) or of the engine's trainer on a corpus file, or the
// engine's inference, and prints nanoseconds per term.
//
//   --engine model     whole btm estimations of 0 and N sweeps; the difference
//   --engine trainer   N sweeps of engine::Trainer on --threads threads
//   --engine infer     engine::Inferencer::infer ("sum_b" unless --mode) on
//                      every document, one thread, no text
//   --engine infer-to  engine::Inferencer::infer_to on --threads threads,
//                      the text formed and discarded
//
// The inference engines use the model of the trainer after its random
// initialisation and --train-sweeps sweeps. Without --report the output is
// the one number; with it, lines "key value" (terms, pairs, triples, docs,
// tokens, seconds, ns_per_term).
//
// The trainer takes --sampler exact|mh and --mh-steps N. With --loglik-every
// N it also prints, after every N-th sweep (and the 0th), the line
// "curve <sweeps> <seconds of sweeping so far> <log-likelihood per term>";
// the likelihood's own time is not counted.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>

#include "engine/inferencer.h"
#include "engine/trainer.h"
#include "kernel/fixed_run.h"
#include "kernel/term_walk.h"
#include "src/doc.h"
#include "src/model.h"
#include "src/sampler.h"

namespace {

double now_s() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

kernel::Corpus read_corpus(const std::string& path) {
  kernel::Corpus c;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) c.add_doc(Doc(line).get_ws());
  return c;
}

struct Mix {
  uint64_t pairs = 0, triples = 0;
};

Mix count_mix(const kernel::Corpus& c, int win) {
  Mix m;
  for (size_t d = 0; d < c.docs(); ++d) {
    const int n = static_cast<int>(c.doc_size(d));
    for (int i = 0; i + 1 < n; ++i) {
      uint64_t t = std::min(fixed_run::triple_window - 1, n - 1 - i);
      m.pairs += std::min(win - 1, n - 1 - i);
      m.triples += t * (t - 1) / 2;
    }
  }
  return m;
}

// Accepts and drops everything written to it.
class NullBuf : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

int main(int argc, char** argv) {
  std::string corpus_path, engine_name = "trainer", mode_name = "sum_b";
  engine::TrainConfig cfg;
  int iterations = 2, train_sweeps = 0;
  bool report = false, fixed = false;
  std::string sampler = "exact";
  int loglik_every = 0;
  CLI::App app{"Times Gibbs sweeps or inference: nanoseconds per term."};
  app.add_option("corpus", corpus_path, "corpus of word ids");
  app.add_flag("--fixed-run", fixed, "print the fixed run's K and W (\"K W\") and exit");
  app.add_option("--engine", engine_name, "model (the btm estimation), trainer, infer or infer-to")
      ->capture_default_str()
      ->check(CLI::IsMember({"model", "trainer", "infer", "infer-to"}));
  app.add_option("--topics", cfg.K)->capture_default_str();
  app.add_option("--vocab-size", cfg.W)->capture_default_str();
  app.add_option("--threads", cfg.threads)->capture_default_str();
  app.add_option("--iterations", iterations, "sweeps timed (inference: passes over the corpus)")
      ->capture_default_str();
  app.add_option("--train-sweeps", train_sweeps,
                 "sweeps before the timed ones (trainer) or before the model is taken (inference)")
      ->capture_default_str();
  app.add_option("--mode", mode_name, "inference mode: sum_b, sub_w or mix")->capture_default_str();
  app.add_flag("--report", report, "print key-value lines instead of the one number");
  app.add_option("--sampler", sampler, "trainer: exact or mh")
      ->capture_default_str()
      ->check(CLI::IsMember({engine::sampler_name(engine::Sampler::exact),
                             engine::sampler_name(engine::Sampler::mh)}));
  app.add_option("--mh-steps", cfg.mh_steps, "trainer: mh steps per term")->capture_default_str();
  app.add_option("--seed", cfg.seed, "trainer: the run's seed")->capture_default_str();
  bool lean = false;
  app.add_flag(
      "--mh-view", lean,
      "trainer: mh on one thread holds the sweep's changes in a view, with no snapshot of the counts");
  app.add_option("--loglik-every", loglik_every,
                 "trainer: print the log-likelihood per term every N sweeps (0: never)")
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);
  if (fixed) {
    std::cout << fixed_run::topics << " " << fixed_run::vocab_size << "\n";
    return 0;
  }
  if (corpus_path.empty()) {
    std::cerr << "sweep-timer: a corpus is required\n";
    return 2;
  }
  if (iterations < 1) {
    std::cerr << "sweep-timer: --iterations must be at least 1\n";
    return 1;
  }
  kernel::InferMode mode;
  if (!kernel::parse_infer_mode(mode_name, mode)) {
    std::cerr << "sweep-timer: unknown mode " << mode_name << "\n";
    return 1;
  }
  if (!std::ifstream(corpus_path)) {
    std::cerr << "sweep-timer: cannot read " << corpus_path << "\n";
    return 1;
  }

  kernel::Corpus corpus = read_corpus(corpus_path);
  const Mix mix = count_mix(corpus, cfg.window);
  const double n = static_cast<double>(mix.pairs + mix.triples);
  double seconds = 0;  // of one sweep or one pass

  if (engine_name == "model") {
    // Whole runs of 0 and `iterations` sweeps; the difference is the sweeps.
    // The model files go to a directory of this process, removed afterwards.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("sweep-timer-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto run = [&](int iters) {
      Sampler::fix_init_seed(1);
      Model m(cfg.K, cfg.W, cfg.alpha, cfg.beta, iters, 1 << 30, false);
      std::streambuf* old = std::cout.rdbuf(nullptr);
      double t0 = now_s();
      m.run(corpus_path, dir.string() + "/");
      double t = now_s() - t0;
      std::cout.rdbuf(old);
      return t;
    };
    double t0 = run(0), t1 = run(iterations);
    seconds = (t1 - t0) / iterations;
    std::filesystem::remove_all(dir);
  } else {
    engine::TrainConfig tc = cfg;
    if (engine_name != "trainer") tc.threads = std::max(1, cfg.threads);
    engine::parse_sampler(sampler, tc.sampler);  // the option took only the samplers' names
    tc.mh_snapshot = !lean;
    engine::Trainer trainer(corpus, tc);
    trainer.initialize();
    if (engine_name == "trainer") {
      auto curve = [&](int sweeps, double t) {
        std::cout << "curve " << sweeps << " " << t << " " << trainer.log_likelihood_per_term()
                  << std::endl;
      };
      for (int i = 0; i < train_sweeps; ++i) trainer.sweep();
      if (loglik_every > 0) curve(0, 0);
      double total = 0;
      for (int i = 1; i <= iterations; ++i) {
        double t0 = now_s();
        trainer.sweep();
        total += now_s() - t0;
        if (loglik_every > 0 && i % loglik_every == 0) curve(i, total);
      }
      seconds = total / iterations;
    } else {
      for (int i = 0; i < train_sweeps; ++i) trainer.sweep();
      engine::Inferencer inf(trainer.estimate(), mode, cfg.window);
      if (engine_name == "infer") {
        std::vector<double> out(cfg.K);
        volatile double sink = 0;  // keeps the results live
        double t0 = now_s();
        for (int i = 0; i < iterations; ++i)
          for (size_t d = 0; d < corpus.docs(); ++d) {
            inf.infer(corpus.doc_begin(d), corpus.doc_size(d), out.data());
            sink = sink + out[0];
          }
        seconds = (now_s() - t0) / iterations;
      } else {
        NullBuf nb;
        std::ostream null_out(&nb);
        double t0 = now_s();
        for (int i = 0; i < iterations; ++i) inf.infer_to(corpus, cfg.threads, null_out);
        seconds = (now_s() - t0) / iterations;
      }
    }
  }

  const double ns = n > 0 ? seconds / n * 1e9 : 0;
  if (!report) {
    std::cout << ns << "\n";
    return 0;
  }
  std::cout << "engine " << engine_name << "\n"
            << "threads " << cfg.threads << "\n"
            << "docs " << corpus.docs() << "\n"
            << "tokens " << corpus.tokens() << "\n"
            << "pairs " << mix.pairs << "\n"
            << "triples " << mix.triples << "\n"
            << "terms " << mix.pairs + mix.triples << "\n"
            << "seconds " << seconds << "\n"
            << "ns_per_term " << ns << "\n";
  return 0;
}
