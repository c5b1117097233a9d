// btm-cli: the configurable tool around the biterm topic model: index raw
// text, train, infer, show topics, evaluate them, summarise a model and
// write a visual report of it, and export its p(z) and p(w|z).
// This file only parses the command line, dispatches to the subcommand and
// maps its outcome to the exit status: 0 success, 1 data or file error, 2 usage error.
#include <CLI/CLI.hpp>

#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "base/version.h"
#include "cli/cmd_evaluate.h"
#include "cli/cmd_export.h"
#include "cli/cmd_index.h"
#include "cli/cmd_infer.h"
#include "cli/cmd_report.h"
#include "cli/cmd_summary.h"
#include "cli/cmd_topics.h"
#include "cli/cmd_train.h"
#include "cli/cmd_trends.h"
#include "cli/cmd_tune.h"
#include "cli/number_rule.h"
#include "cli/run_guard.h"

namespace {

using base::Status;
using Runner = std::function<base::Status()>;

// Binds a subcommand's options struct to its CLI11 app and returns the call
// that runs it with the parsed values.
template <class Options, void (*Add)(CLI::App&, Options&), base::Status (*Run)(const Options&)>
Runner bind(CLI::App& app) {
  auto options = std::make_shared<Options>();
  Add(app, *options);
  return [options] { return Run(*options); };
}

struct Command {
  const char* name;
  const char* help;
  Runner (*setup)(CLI::App&);
};

using namespace btm_cli;
const Command kCommands[] = {
    {"index", "turn raw text (one document per line) into word ids and a vocabulary",
     bind<IndexOptions, add_index_options, run_index>},
    {"train", "estimate a topic model from a corpus of word ids",
     bind<TrainOptions, add_train_options, run_train>},
    {"tune", "choose the number of topics: held-out perplexity, coherence and diversity per K, and a pick",
     bind<TuneOptions, add_tune_options, run_tune>},
    {"infer", "write p(z|d) for every document of a corpus",
     bind<InferOptions, add_infer_options, run_infer>},
    {"topics", "show each topic's p(z) and top words, and with --docs its top documents",
     bind<TopicsOptions, add_topics_options, run_topics>},
    {"evaluate", "topic coherence, diversity, the likelihood of a corpus's terms and held-out perplexity",
     bind<EvaluateOptions, add_evaluate_options, run_evaluate>},
    {"summary", "show what a model holds: its settings, seed, corpus, iterations and topics",
     bind<SummaryOptions, add_summary_options, run_summary>},
    {"report", "write one self-contained HTML page to explore the topics: a map, ranked words, documents",
     bind<ReportOptions, add_report_options, run_report>},
    {"trends", "each topic's share of the documents per time bin or group: topics over time and by group",
     bind<TrendsOptions, add_trends_options, run_trends>},
    {"export", "write a model's p(z) and p(w|z) as text files or NumPy arrays, from either saved form",
     bind<ExportOptions, add_export_options, run_export>},
};

// The first argument when it names no subcommand (and is no option).
std::string unknown_subcommand(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return "";
  for (const Command& c : kCommands)
    if (std::string(argv[1]) == c.name) return "";
  return argv[1];
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"btm-cli: biterm topic models (with three-word terms) for short texts", "btm-cli"};
  app.set_version_flag("--version", std::string("btm-cli ") + base::kToolVersion);
  app.require_subcommand(1);
  std::vector<std::pair<CLI::App*, Runner>> subcommands;
  for (const Command& c : kCommands) {
    CLI::App* sub = app.add_subcommand(c.name, c.help);
    subcommands.emplace_back(sub, c.setup(*sub));
  }
  apply_number_rule(app);
  std::string unknown = unknown_subcommand(argc, argv);
  if (!unknown.empty()) {
    std::cerr << "btm-cli: unknown subcommand \"" << unknown << "\" (";
    for (const Command& c : kCommands) std::cerr << (&c == kCommands ? "" : ", ") << c.name;
    std::cerr << ")\nRun with --help for more information.\n";
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  for (auto& [sub, run] : subcommands) {
    if (!sub->parsed()) continue;
    return btm_cli::run_guarded(sub->get_name(), run, std::cerr);
  }
  return 2;
}
