// The curve of btm-cli tune that a report page draws: per K tried, the
// held-out perplexity per word, the NPMI coherence, the diversity and the
// time, with the K tune picked and why. Read from the JSON object of
// `btm-cli tune --format json` (rows, pick, reason; its other fields are
// not drawn), or built from a tune run by the C++ API.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"

namespace report {

struct TunePoint {
  int topics = 0;
  double heldout_perplexity = 0;  // NaN where tune has none (null)
  double npmi = 0;                // NaN where no topic has a value
  double diversity = 0;           // NaN where tune has none
  double seconds = 0;
};

struct TuneCurve {
  std::vector<TunePoint> points;  // in tune's order (that of --topics)
  int pick = 0;                   // the K picked, one of the points'
  std::string reason;             // why, as tune says it
};

// Ok when the curve has a point, its K are distinct and 1 or more, and the
// pick is one of them; else the first fault.
base::Status check_tune_curve(const TuneCurve& c);

// Parses tune's JSON `text` into `out`; a fault is a data error naming
// `source` ("t.json: rows[2] has no \"npmi\"").
base::Status parse_tune_curve(const std::string& text, const std::string& source, TuneCurve& out);

// Reads and parses the file `path` (- for standard input).
base::Status read_tune_curve(const std::string& path, TuneCurve& out);

}  // namespace report
