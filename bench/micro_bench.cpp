// micro-bench: the hot paths one at a time, with K = 50 and W = 10195.
//
//   Term_*        one term's conditional weights and draw: the engine's kernel
//                 and, for comparison, the straightforward form (a fresh
//                 vector per update, a word's K counts W apart)
//   Update_*      the same plus removing and re-adding the term to the counts
//   DivFloor_*    independent IEEE double divisions at this core's
//                 throughput, scaled to the divisions one term's conditional
//                 needs: the floor of the exact sweep
//   PrefixChain   K dependent additions (the draw's prefix sums): a second floor
//   Infer_*       one 15-word document's "sum_b" inference
//   WritePwz_*    the text of p(w|z); ReadPwz: reading it back
//
// Counters are in ns per term (ns_per_term, ...) or ms per operation (ms).
// Besides the benchmark library's flags, --corpus=FILE counts the share of
// pairs and triples (for the floor's mix) on that corpus of word ids
// instead of on a planted corpus with lengths 3..30.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/inferencer.h"
#include "engine/trainer.h"
#include "kernel/corpus.h"
#include "kernel/fixed_run.h"
#include "kernel/term_walk.h"
#include "kernel/term_weights.h"
#include "kernel/topic_model.h"
#include "src/biterm.h"
#include "src/doc.h"
#include "src/pmat.h"
#include "src/pvec.h"
#include "src/sampler.h"
#include "synth/planted_corpus.h"

namespace {

constexpr int kK = fixed_run::topics;
constexpr int kW = fixed_run::vocab_size;
constexpr double kAlpha = fixed_run::alpha;
constexpr double kBeta = fixed_run::beta;
constexpr int kWindow = fixed_run::pair_window;

// ns per unit of work: `units` done per iteration.
benchmark::Counter ns_per(double units_per_iteration, const benchmark::State& state) {
  return benchmark::Counter(static_cast<double>(state.iterations()) * units_per_iteration * 1e-9,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
benchmark::Counter ms_per_iteration(const benchmark::State& state) {
  return benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---------------------------------------------------------------------------
// The term mix of a corpus.

struct TermMix {
  uint64_t pairs = 0, triples = 0;
  double pair_share() const { return pairs + triples ? double(pairs) / double(pairs + triples) : 0; }
  // Divisions of one term's conditional, on average: 2 per topic for a
  // pair, 3 for a triple.
  double divisions_per_term() const { return kK * (3.0 - pair_share()); }
};

void count_doc(TermMix& mix, int n) {
  mix.pairs += kernel::count_pairs(n, kWindow);
  mix.triples += kernel::count_triples(n);
}

std::string g_corpus_path;  // --corpus=FILE

const TermMix& corpus_mix() {
  static const TermMix mix = [] {
    TermMix m;
    if (!g_corpus_path.empty()) {
      std::ifstream f(g_corpus_path);
      std::string line;
      while (std::getline(f, line)) count_doc(m, Doc(line).size());
    } else {
      synth::PlantedConfig cfg;
      cfg.docs = 20000;
      cfg.vocab = kW;
      cfg.topics = kK;
      for (const auto& d : synth::make_planted(cfg).docs) count_doc(m, static_cast<int>(d.size()));
    }
    return m;
  }();
  return mix;
}

// ---------------------------------------------------------------------------
// A state of training to run the conditional on: the terms of a planted
// corpus, a random topic per term, and the counts in both layouts.

struct Term {
  int a, b, c;  // ascending ids; c = -1 for a pair
};

struct TrainState {
  kernel::Corpus corpus;
  std::vector<Term> terms;  // corpus order
  // Each layout has its own labels and counts, so that either form of the
  // update can run after the other.
  std::vector<int> labels, labels_plain;
  uint64_t N = 0;
  int Kp = kernel::padded_topics(kK);

  // Engine layout: a word's K counts side by side (stride Kp).
  std::vector<int> nwk;
  std::vector<int> n2, n3;
  std::unique_ptr<kernel::TopicFactors> factors;

  // Straightforward layout: K rows of W counts.
  Pmat<int> nwz;
  Pvec<int> nb_z2, nb_z3;

  TrainState() : nwz(kK, kW) {
    synth::PlantedConfig cfg;
    cfg.docs = 2000;
    cfg.vocab = kW;
    cfg.topics = kK;
    cfg.seed = 7;
    for (const auto& d : synth::make_planted(cfg).docs) corpus.add_doc(d);
    for (size_t d = 0; d < corpus.docs(); ++d)
      kernel::for_each_term(corpus.doc_begin(d), static_cast<int>(corpus.doc_size(d)), kWindow,
                            [&](int a, int b, int c) {
                              terms.push_back({a, b, c});
                            });
    N = terms.size();
    nwk.assign(static_cast<size_t>(kW) * Kp, 0);
    n2.assign(kK, 0);
    n3.assign(kK, 0);
    nb_z2.resize(kK);
    nb_z3.resize(kK);
    Sampler::seed(1);
    labels.resize(N);
    for (size_t t = 0; t < N; ++t) {
      labels[t] = Sampler::uni_sample(kK);
      add(terms[t], labels[t], +1);
      add_plain(terms[t], labels[t], +1);
    }
    labels_plain = labels;
    factors.reset(new kernel::TopicFactors(kK, kW, kAlpha, kBeta, N));
    for (int k = 0; k < kK; ++k) factors->update(k, n2[k], n3[k]);
  }

  const int* row(int w) const { return nwk.data() + static_cast<size_t>(w) * Kp; }

  // The engine's counts.
  void add(const Term& t, int k, int d) {
    nwk[static_cast<size_t>(t.a) * Kp + k] += d;
    nwk[static_cast<size_t>(t.b) * Kp + k] += d;
    if (t.c >= 0) {
      nwk[static_cast<size_t>(t.c) * Kp + k] += d;
      n3[k] += d;
    } else {
      n2[k] += d;
    }
  }
  // The straightforward counts, through the checked element access.
  void add_plain(const Term& t, int k, int d) {
    nwz[k][t.a] += d;
    nwz[k][t.b] += d;
    if (t.c >= 0) {
      nwz[k][t.c] += d;
      nb_z3[k] += d;
    } else {
      nb_z2[k] += d;
    }
  }

  // Indices of the terms of one kind (or all), at most `limit` of them.
  std::vector<size_t> select(int kind, size_t limit) const {  // 2, 3, 0: all
    std::vector<size_t> out;
    for (size_t t = 0; t < terms.size() && out.size() < limit; ++t)
      if (kind == 0 || (kind == 3) == (terms[t].c >= 0)) out.push_back(t);
    return out;
  }
};

TrainState& train_state() {
  static TrainState s;
  return s;
}

// The straightforward conditional: a fresh vector per update, the counts
// read K-major through the checked element access.
void straightforward_weights(TrainState& s, const Term& t, Pvec<double>& pz) {
  pz.resize(kK);
  double pw1k, pw2k, pw3k = 1.0, pk;
  const double N = static_cast<double>(s.N);
  for (int k = 0; k < kK; ++k) {
    int sk = 2 * s.nb_z2[k] + 3 * s.nb_z3[k];
    double bw = kBeta * kW;
    pw1k = (s.nwz[k][t.a] + kBeta) / (sk + bw);
    pw2k = (s.nwz[k][t.b] + kBeta) / ((sk + 1) + bw);
    if (t.c != -1) pw3k = (s.nwz[k][t.c] + kBeta) / ((sk + 2) + bw);
    pk = (s.nb_z2[k] + s.nb_z3[k] + kAlpha) / (kAlpha * kK + N);
    pz[k] = pk * pw1k * pw2k * pw3k;
  }
}

// Term_*: the weights and the draw with the counts held fixed.
void BM_Term_Engine(benchmark::State& state) {
  TrainState& s = train_state();
  const std::vector<size_t> idx = s.select(static_cast<int>(state.range(0)), 1 << 16);
  std::vector<double> w(s.Kp);
  size_t i = 0;
  for (auto _ : state) {
    const Term& t = s.terms[idx[i]];
    if (t.c < 0) kernel::pair_weights(*s.factors, s.row(t.a), s.row(t.b), w.data());
    else kernel::triple_weights(*s.factors, s.row(t.a), s.row(t.b), s.row(t.c), w.data());
    int k = kernel::draw_topic(w.data(), kK, Sampler::next());
    benchmark::DoNotOptimize(k);
    if (++i == idx.size()) i = 0;
  }
  state.counters["ns_per_term"] = ns_per(1, state);
}

// The software-pipelined form of the sweep: the next term's weights are
// computed while this term's prefix sums are formed.
void BM_Term_EnginePipelined(benchmark::State& state) {
  TrainState& s = train_state();
  const std::vector<size_t> idx = s.select(static_cast<int>(state.range(0)), 1 << 16);
  std::vector<double> wa(s.Kp), wb(s.Kp);
  double *cur = wa.data(), *next = wb.data();
  kernel::pair_weights(*s.factors, s.row(0), s.row(1), cur);
  size_t i = 0;
  for (auto _ : state) {
    const Term& t = s.terms[idx[i]];
    kernel::weights_with_prefix(*s.factors, s.row(t.a), s.row(t.b), t.c >= 0 ? s.row(t.c) : nullptr, next,
                                cur);
    int k = kernel::search_prefix(cur, kK, Sampler::next());
    benchmark::DoNotOptimize(k);
    std::swap(cur, next);
    if (++i == idx.size()) i = 0;
  }
  state.counters["ns_per_term"] = ns_per(1, state);
}

void BM_Term_Straightforward(benchmark::State& state) {
  TrainState& s = train_state();
  const std::vector<size_t> idx = s.select(static_cast<int>(state.range(0)), 1 << 16);
  size_t i = 0;
  for (auto _ : state) {
    Pvec<double> pz;
    straightforward_weights(s, s.terms[idx[i]], pz);
    int k = Sampler::mult_sample(pz.to_vector());
    benchmark::DoNotOptimize(k);
    if (++i == idx.size()) i = 0;
  }
  state.counters["ns_per_term"] = ns_per(1, state);
}

// Update_*: a whole update (remove, weights, draw, add), the terms in corpus
// order, so every update sees the counts the previous one left.
void BM_Update_Engine(benchmark::State& state) {
  TrainState& s = train_state();
  std::vector<double> w(s.Kp);
  size_t i = 0;
  for (auto _ : state) {
    const Term& t = s.terms[i];
    int z = s.labels[i];
    s.add(t, z, -1);
    s.factors->update(z, s.n2[z], s.n3[z]);
    if (t.c < 0) kernel::pair_weights(*s.factors, s.row(t.a), s.row(t.b), w.data());
    else kernel::triple_weights(*s.factors, s.row(t.a), s.row(t.b), s.row(t.c), w.data());
    int k = kernel::draw_topic(w.data(), kK, Sampler::next());
    s.add(t, k, +1);
    s.factors->update(k, s.n2[k], s.n3[k]);
    s.labels[i] = k;
    if (++i == s.terms.size()) i = 0;
  }
  state.counters["ns_per_term"] = ns_per(1, state);
}

void BM_Update_Straightforward(benchmark::State& state) {
  TrainState& s = train_state();
  size_t i = 0;
  for (auto _ : state) {
    const Term& t = s.terms[i];
    s.add_plain(t, s.labels_plain[i], -1);
    Pvec<double> pz;
    straightforward_weights(s, t, pz);
    int k = Sampler::mult_sample(pz.to_vector());
    s.add_plain(t, k, +1);
    s.labels_plain[i] = k;
    if (++i == s.terms.size()) i = 0;
  }
  state.counters["ns_per_term"] = ns_per(1, state);
}

// ---------------------------------------------------------------------------
// The floor: independent divisions at full throughput.

constexpr int kDivBlock = 1024;  // numerators, denominators and quotients: 24 KiB, in L1

struct DivData {
  alignas(64) double num[kDivBlock];
  alignas(64) double den[kDivBlock];
  alignas(64) double out[kDivBlock];
  DivData() {
    for (int i = 0; i < kDivBlock; ++i) {
      num[i] = (i % 37) + kBeta;
      den[i] = 2.0 * (1000 + 7 * i) + kBeta * kW;
    }
  }
};

// One quotient at a time; the empty asm keeps the compiler from packing
// the loop into vector divisions.
void divide_scalar(DivData& d) {
  for (int i = 0; i < kDivBlock; ++i) {
    double q = d.num[i] / d.den[i];
    asm("" : "+x"(q));
    d.out[i] = q;
  }
}

__attribute__((target("avx2"))) void divide_avx2(DivData& d) {
  for (int i = 0; i < kDivBlock; i += 4)
    _mm256_store_pd(d.out + i, _mm256_div_pd(_mm256_load_pd(d.num + i), _mm256_load_pd(d.den + i)));
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");

void floor_counters(benchmark::State& state) {
  const TermMix& mix = corpus_mix();
  const double divs = static_cast<double>(kDivBlock);
  state.counters["ns_per_div"] = ns_per(divs, state);
  state.counters["ns_per_pair"] = ns_per(divs / (2.0 * kK), state);
  state.counters["ns_per_triple"] = ns_per(divs / (3.0 * kK), state);
  state.counters["ns_per_term"] = ns_per(divs / mix.divisions_per_term(), state);
  state.counters["pair_share"] = mix.pair_share();
  state.counters["divs_per_term"] = mix.divisions_per_term();
}

void BM_DivFloor_Scalar(benchmark::State& state) {
  DivData d;
  for (auto _ : state) {
    divide_scalar(d);
    benchmark::DoNotOptimize(d.out);
    benchmark::ClobberMemory();
  }
  floor_counters(state);
}

// Four quotients per instruction; the plain loop where the CPU lacks AVX2.
void BM_DivFloor_Vector(benchmark::State& state) {
  DivData d;
  for (auto _ : state) {
    if (kHasAvx2) divide_avx2(d);
    else divide_scalar(d);
    benchmark::DoNotOptimize(d.out);
    benchmark::ClobberMemory();
  }
  floor_counters(state);
  state.SetLabel(kHasAvx2 ? "avx2" : "plain (no avx2)");
}

// K additions in a chain, as the draw's prefix sums form them; the running
// sum carries over from term to term, so the chains do not overlap.
__attribute__((noinline)) double prefix_chain(const double* w, double* out, double run) {
  for (int k = 0; k < kK; ++k) out[k] = run = run + w[k];
  return run;
}

void BM_PrefixChain(benchmark::State& state) {
  std::vector<double> w(kK), out(kK);
  for (int k = 0; k < kK; ++k) w[k] = 1e-9 * (k + 1);
  double run = 0;
  for (auto _ : state) {
    run = prefix_chain(w.data(), out.data(), run);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(out.data());
  state.counters["ns_per_term"] = ns_per(1, state);
  state.counters["ns_per_add"] = ns_per(kK, state);
}

// ---------------------------------------------------------------------------
// A trained model: two sweeps on the planted corpus of the training state.

const kernel::TopicModel& model() {
  static const kernel::TopicModel m = [] {
    engine::TrainConfig cfg;
    cfg.K = kK;
    cfg.W = kW;
    cfg.seed = 3;
    engine::Trainer tr(train_state().corpus, cfg);
    tr.initialize();
    tr.sweep();
    tr.sweep();
    return tr.estimate();
  }();
  return m;
}

// 15 ids of one planted document (a planted corpus with only long documents).
std::vector<int> doc15() {
  synth::PlantedConfig cfg;
  cfg.docs = 1;
  cfg.vocab = kW;
  cfg.topics = kK;
  cfg.min_len = cfg.max_len = 15;
  cfg.seed = 11;
  return synth::make_planted(cfg).docs[0];
}

void BM_Infer_Engine(benchmark::State& state) {
  engine::Inferencer inf(model(), kernel::InferMode::sum_b);
  const std::vector<int> ws = doc15();
  std::vector<double> out(kK);
  for (auto _ : state) {
    inf.infer(ws.data(), ws.size(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_term"] = ns_per(static_cast<double>(kernel::count_terms(15, kWindow)), state);
}

// The straightforward "sum_b": the document's term list, a fresh vector per
// term, p(w|z) read K-major through the checked element access.
void BM_Infer_Straightforward(benchmark::State& state) {
  const kernel::TopicModel& m = model();
  Pvec<double> pz(static_cast<size_t>(kK));
  Pmat<double> pw_z(kK, kW);
  for (int k = 0; k < kK; ++k) {
    pz[k] = m.pz[k];
    for (int w = 0; w < kW; ++w) pw_z[k][w] = m.pw(k, w);
  }
  std::string line;
  for (int w : doc15()) line += std::to_string(w) + " ";
  const Doc doc(line);
  for (auto _ : state) {
    Pvec<double> pz_d(static_cast<size_t>(kK));
    std::vector<Biterm> bs;
    doc.gen_biterms(bs, kWindow);
    const int W = pw_z.cols();
    for (const Biterm& bi : bs) {
      int w1 = bi.get_wi(), w2 = bi.get_wj(), w3 = bi.get_wz();
      if (w2 >= W) continue;
      Pvec<double> pz_b(static_cast<size_t>(kK));
      for (int k = 0; k < kK; ++k) {
        BTM_CHECK(pw_z[k][w1] > 0 && pw_z[k][w2] > 0, "pw_z[k][w1]>0 && pw_z[k][w2]>0");
        double v = (pz[k] * pw_z[k][w1]) * pw_z[k][w2];
        if (w3 != -1) v = v * pw_z[k][w3];
        pz_b[k] = v;
      }
      pz_b.normalize(0);
      for (int k = 0; k < kK; ++k) pz_d[k] = pz_d[k] + pz_b[k];
    }
    pz_d.normalize(0);
    benchmark::DoNotOptimize(pz_d[0]);
  }
  state.counters["ns_per_term"] = ns_per(static_cast<double>(kernel::count_terms(15, kWindow)), state);
}

// ---------------------------------------------------------------------------
// p(w|z) text.

std::string temp_path(const char* what) {
  return (std::filesystem::temp_directory_path() / ("micro-bench-" + std::to_string(getpid()) + "-" + what))
      .string();
}

void BM_WritePwz_Engine(benchmark::State& state) {
  const kernel::TopicModel& m = model();
  for (auto _ : state) {
    std::string text = kernel::pw_z_text(m);
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["ms"] = ms_per_iteration(state);
}

// The text and the write of the file.
void BM_WritePwzFile_Engine(benchmark::State& state) {
  const kernel::TopicModel& m = model();
  const std::string path = temp_path("pwz-write");
  for (auto _ : state) {
    std::string text = kernel::pw_z_text(m);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
      state.SkipWithError("cannot write the temporary file");
      if (f) std::fclose(f);
      break;
    }
    std::fclose(f);
  }
  std::filesystem::remove(path);
  state.counters["ms"] = ms_per_iteration(state);
}

void BM_WritePwz_Stream(benchmark::State& state) {
  const kernel::TopicModel& m = model();
  for (auto _ : state) {
    std::ostringstream os;
    for (int k = 0; k < m.K; ++k) {
      for (int w = 0; w < m.W; ++w) os << m.pw(k, w) << ' ';
      os << '\n';
    }
    std::string text = os.str();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["ms"] = ms_per_iteration(state);
}

void BM_ReadPwz(benchmark::State& state) {
  const std::string path = temp_path("pwz-read");
  {
    std::ofstream f(path);
    f << kernel::pw_z_text(model());
  }
  for (auto _ : state) {
    Pmat<double> p;
    p.load(path);
    benchmark::DoNotOptimize(p.rows());
  }
  std::filesystem::remove(path);
  state.counters["ms"] = ms_per_iteration(state);
}

}  // namespace

// range(0): 2 pairs, 3 triples, 0 the corpus's mix in corpus order.
BENCHMARK(BM_Term_Engine)->ArgName("kind")->Arg(2)->Arg(3)->Arg(0);
BENCHMARK(BM_Term_EnginePipelined)->ArgName("kind")->Arg(2)->Arg(3)->Arg(0);
BENCHMARK(BM_Term_Straightforward)->ArgName("kind")->Arg(2)->Arg(3)->Arg(0);
BENCHMARK(BM_Update_Engine);
BENCHMARK(BM_Update_Straightforward);
BENCHMARK(BM_DivFloor_Scalar);
BENCHMARK(BM_DivFloor_Vector);
BENCHMARK(BM_PrefixChain);
BENCHMARK(BM_Infer_Engine);
BENCHMARK(BM_Infer_Straightforward);
BENCHMARK(BM_WritePwz_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePwzFile_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePwz_Stream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPwz)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--corpus=", 9) == 0) {
      g_corpus_path = argv[i] + 9;
    } else {
      std::fprintf(stderr, "micro-bench: unknown option %s\n", argv[i]);
      return 1;
    }
  }
  if (!g_corpus_path.empty() && !std::ifstream(g_corpus_path)) {
    std::fprintf(stderr, "micro-bench: cannot read %s\n", g_corpus_path.c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
