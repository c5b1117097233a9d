// btm-synth: writes a corpus of word ids planted from known topics.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>

#include "synth/planted_corpus.h"

int main(int argc, char** argv) {
  synth::PlantedConfig cfg;
  std::string out = "-";
  CLI::App app{"Writes a synthetic corpus of word ids, one document per line, planted from known topics."};
  app.add_option("--docs", cfg.docs, "number of documents")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  app.add_option("--vocab", cfg.vocab, "vocabulary size")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--topics", cfg.topics, "planted topics")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--min-len", cfg.min_len, "shortest document")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  app.add_option("--max-len", cfg.max_len, "longest document")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  // The exponent has no range check: 0 weighs a topic's words equally, and a negative one favours
  // the later words.
  app.add_option("--zipf", cfg.zipf, "Zipf exponent of word weights in a topic")->capture_default_str();
  app.add_option("--noise", cfg.noise, "share of words drawn from the whole vocabulary")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--seed", cfg.seed, "generator seed")->capture_default_str();
  app.add_option("--output,-o", out, "output file, - for standard output")->capture_default_str();
  // On --help or a bad option the macro returns from main with CLI11's own exit code, before
  // anything is generated.
  CLI11_PARSE(app, argc, argv);
  // The option checks look at one value at a time. Conditions between options, such as --max-len
  // below --min-len or fewer words than topics, make make_planted throw and end here with status
  // 1.
  try {
    // The whole text is built before the output is opened, so a rejected configuration leaves an
    // existing file as it was.
    std::string text = synth::to_text(synth::make_planted(cfg));
    if (out == "-") {
      std::cout << text;
    } else {
      std::ofstream f(out);
      f << text;
      // Closing flushes the last buffered text, so the test below also sees an error that appears
      // only then, such as a full disk.
      f.close();
      if (!f) {
        std::cerr << "btm-synth: cannot write " << out << "\n";
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "btm-synth: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
