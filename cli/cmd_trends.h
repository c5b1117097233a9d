// btm-cli trends: topics over time and by group. Given a corpus of word ids
// and a groups file of one value per corpus line (a date or time stamp, or
// any label), each group's share of every topic in its documents' mass
// (report/trend_table.h), as aligned text, a TSV table or one JSON object.
//
// text:  share of each topic in the documents of each group, in percent (bin: month)
//        group    docs      z0      z1 ...
//        2024-01   412   12.31    3.05 ...
// tsv:   group	docs	0	1 ...
// json:  {"bin": "month", "time": true, "topics": K, "skipped": 0,
//         "groups": [{"group": "2024-01", "docs": 412, "share": [K values]}]}
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "base/status.h"

namespace btm_cli {

struct TrendsOptions {
  std::string model_dir;
  std::string corpus;
  std::string groups;
  std::string vocab;  // empty: the model's own vocabulary
  std::string bin = "auto";
  std::string format = "text";
};

// The help text on how groups are read and shares counted, shared with
// report --groups.
extern const char kGroupsFooter[];

void add_trends_options(CLI::App& app, TrendsOptions& o);
base::Status run_trends(const TrendsOptions& o);

}  // namespace btm_cli
