// btm-sample-text: writes short English-like texts on a few themes, one
// document per line, for trying out btm-cli; --list-themes shows the themes'
// words, and --dates FILE writes a date per document with themes that rise
// and fall over the year (topics over time to find).
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>

#include "synth/sample_text.h"
#include "synth/sample_themes.h"

namespace {

// Goes through all the themes, whatever --themes says.
void list_themes(std::ostream& out) {
  for (const auto& t : sample_text::themes()) {
    out << t.name << '\t';
    for (size_t i = 0; i < t.words.size(); ++i) out << (i ? " " : "") << t.words[i];
    out << '\n';
  }
}

}  // namespace

// Exits with 0 on success or help, 2 for bad usage and 1 when an output cannot be written.
int main(int argc, char** argv) {
  sample_text::SampleConfig cfg;
  std::string output = "-";
  bool list = false;
  CLI::App app{"Writes sample texts on a few themes, one short document per line."};
  app.add_option("--docs", cfg.docs, "documents")->capture_default_str()->check(CLI::Range(0, 100000000));
  app.add_option("--min-words", cfg.min_words, "fewest words per document")
      ->capture_default_str()
      ->check(CLI::Range(1, 10000));
  app.add_option("--max-words", cfg.max_words, "most words per document")
      ->capture_default_str()
      ->check(CLI::Range(1, 10000));
  app.add_option("--themes", cfg.themes, "use the first N themes (0: all)")
      ->capture_default_str()
      ->check(CLI::Range(0, 1000));
  app.add_option("--seed", cfg.seed, "generator seed")->capture_default_str();
  app.add_option("--output,-o", output, "output file, - for standard output")->capture_default_str();
  std::string dates;
  app.add_option("--dates", dates,
                 "also write a date of 2024 per document to this file, with themes that rise and fall "
                 "over the year")
      ->type_name("FILE");
  app.add_flag("--list-themes", list, "print each theme's name and words instead");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the error message. Its code is 0 for help; CLI11's various error
    // codes are folded into 2, which keeps 1 for failed writes.
    return app.exit(e) == 0 ? 0 : 2;
  }
  // Checked before the files are opened, since opening truncates an existing file.
  if (cfg.max_words < cfg.min_words) {
    std::cerr << "btm-sample-text: --max-words is below --min-words\n";
    return 2;
  }
  // Declared at this level because out may refer to it until the end of main; with "-" it is
  // simply left unopened.
  std::ofstream file;
  if (output != "-") file.open(output);
  std::ostream& out = output == "-" ? std::cout : file;
  std::ofstream dates_file;
  if (!dates.empty()) dates_file.open(dates);
  // The null pointer is what selects the undated mode, in which themes are drawn evenly instead of
  // by season.
  if (list) list_themes(out);
  else sample_text::write_sample(cfg, out, dates.empty() ? nullptr : &dates_file);
  // Pushes buffered text out before the stream is tested. A failed open shows up here as well,
  // because its result is not looked at earlier.
  out.flush();
  if (!out) {
    std::cerr << "btm-sample-text: cannot write " << output << "\n";
    return 1;
  }
  // flush returns the stream, so this one test covers the opening, the writes and the final flush
  // of the dates.
  if (!dates.empty() && !dates_file.flush()) {
    std::cerr << "btm-sample-text: cannot write " << dates << "\n";
    return 1;
  }
  return 0;
}
