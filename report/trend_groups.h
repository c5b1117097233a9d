// The groups of a corpus's documents for topics over time and by group:
// one value per corpus line, either a date or time stamp, binned by day,
// week, month or year, or any other label, taken as it is.
//
// The values are dates when the first line's value reads as one or when a
// bin is asked for; then every line's must. A date is YYYY-MM-DD, with or
// without a time after "T" or a space (HH:MM, HH:MM:SS, a fraction of a
// second, then Z or an offset such as +02:00): it falls on the calendar day
// it names, whatever its offset. Weeks start on Monday and are named by that
// Monday (2024-03-04), months as 2024-03, years as 2024. The automatic bin
// is the finest that gives at most about 100 bins over the dates' span: day
// below 100 days, week below 700, month below 3,040 (100 months), else year.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"

namespace report {

enum class Bin { automatic, day, week, month, year };

// "auto", "day", "week", "month" or "year"; false for anything else.
bool parse_bin(const std::string& name, Bin& out);
const char* bin_name(Bin bin);

struct Groups {
  bool time = false;               // dates binned; else labels
  Bin bin = Bin::automatic;        // the bin used, for dates
  std::vector<std::string> names;  // dates: bins in time order; labels: in order of first appearance
  std::vector<int> of_line;        // the group of each line
};

// The groups of `values`, value i being line i + 1 of the file `name`
// (for messages), each taken without leading and trailing spaces and tabs.
// Refuses an empty value and, where dates are expected, a value that is
// not one, naming the file and line.
base::Status make_groups(const std::vector<std::string>& values, Bin bin, const std::string& name,
                         Groups& out);

// Reads the file `path` ("-": standard input), one value a line.
base::Status read_group_values(const std::string& path, std::vector<std::string>& values);

}  // namespace report
