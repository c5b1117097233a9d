// text-bench: tokenizing the README's sample text (btm-sample-text --docs
// 5000 --seed 7, made in memory) by each tokenizer rule, in ns per line.
//
//   Tokenize/1   rule 1 (text::Tokenizer, ASCII)
//   Tokenize/2   rule 2 (text::UnicodeTokenizer, ICU), which should take at
//                most twice rule 1's time on this ASCII text
//   Tokenize/3   rule 2 through ICU's iterator for every line (what ASCII
//                lines would cost without their own boundaries)
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "synth/sample_text.h"
#include "text/tokenizer.h"
#include "text/unicode_tokenizer.h"

namespace {

const std::vector<std::string>& sample_lines() {
  static const std::vector<std::string> lines = [] {
    sample_text::SampleConfig cfg;
    cfg.docs = 5000;
    cfg.seed = 7;
    std::ostringstream out;
    sample_text::write_sample(cfg, out);
    std::istringstream in(out.str());
    std::vector<std::string> v;
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
  }();
  return lines;
}

void BM_Tokenize(benchmark::State& state) {
  const auto& lines = sample_lines();
  text::Tokenizer ascii;
  text::UnicodeTokenizer unicode;
  std::vector<std::string> out;
  size_t tokens = 0;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      if (state.range(0) == 1) ascii.split(line, out);
      else if (state.range(0) == 2) unicode.split(line, out);
      else unicode.split_by_icu(line, out);
      tokens += out.size();
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.counters["ns_per_line"] = benchmark::Counter(static_cast<double>(state.iterations() * lines.size()),
                                                     benchmark::Counter::kIsRate |
                                                         benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Tokenize)->ArgName("rule")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
