// btm-cli report: one self-contained HTML page to explore a model: a map of
// the topics (placed by classical MDS of the Jensen-Shannon distances
// between their p(w|z), circle area by p(z)), the selected topic's top
// words as bars ranked by relevance with a slider for lambda, a table of
// all topics (p(z), top words, NPMI coherence with --corpus) and, with
// --corpus and --texts, the selected topic's top documents as raw text,
// and with --corpus and --groups each topic's share over time or by group;
// with --tune, the curve of btm-cli tune over K with the K it picked.
// The page needs no network: its script, styles and data are all inline.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "base/status.h"
#include "eval/top_docs.h"
#include "report/report_data.h"

namespace btm_cli {

struct ReportOptions {
  std::string model_dir;
  std::string output;
  std::string vocab;                       // empty: the model's own vocabulary
  int top = report::kDefaultTop;           // words per topic held in the page
  std::string corpus;                      // word ids: NPMI coherence, and with texts the top documents
  std::string texts;                       // the raw text of the corpus, line for line
  int docs = report::kDefaultDocs;         // documents listed per topic with --texts
  int min_words = eval::kDefaultMinWords;  // shorter documents rank after the others
  std::string groups;                      // one value per corpus line: topics over time or by group
  std::string bin = "auto";                // the bin of dates in groups
  std::string tune;                        // btm-cli tune's JSON: the curve over K
};

void add_report_options(CLI::App& app, ReportOptions& o);
base::Status run_report(const ReportOptions& o);

}  // namespace btm_cli
