/*
 * Turns one raw text value per corpus line into a group index per line. make_groups trims the
 * values and decides from the requested bin and the first value whether they are dates or labels.
 * Labels are numbered as they first appear; dates become day counts, are moved to the first day of
 * their bin, and the bins are numbered in time order. Date arithmetic runs on whole days since
 * 1970-01-01, so spans and weeks are plain integer work, and a bin's name is formatted from its
 * first day only at the end. read_group_values supplies the raw lines.
 */
#include "report/trend_groups.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "store/input_file.h"

namespace report {

namespace {

// In the order of enum Bin: parse_bin and bin_name convert by casting between index and enum
// value, so a change to one needs the same change to the other.
const char* const kBinNames[] = {"auto", "day", "week", "month", "year"};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long days_from_civil(long long y, int m, int d) {
  // January and February count as the last months of the year before, which puts the leap day at
  // the very end of a year.
  y -= m <= 2;
  // Integer division truncates toward zero, so the 399 is taken off first to round negative years
  // down to their 400-year era.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 31 for
  // April (month 1), 61 for May (month 2).
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the days in 400 years, and 719468 the days from 0000-03-01 to 1970-01-01, so
  // 1970-01-01 itself gives 0.
  return era * 146097 + doe - 719468;
}

struct Civil {
  int y, m, d;
};

// The inverse of days_from_civil, by the same eras and years starting in March.
Civil civil_from_days(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term matters only on the final day of
  // an era: 146096 gives 145999 / 365 = 399, where without it the year would come out as 400.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Inverts the month formula: day 30 of the March-based year gives 152 / 153 = 0, March, and day
  // 31 gives 157 / 153 = 1, April.
  const long long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, as it indexes the table; parse_day tests the month first.
int month_days(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

// Reads n digits at s[i..]; false when there are fewer.
bool digits(const std::string& s, size_t& i, int n, int& out) {
  out = 0;
  for (int j = 0; j < n; ++j, ++i) {
    // On failure `i` stays at the offending character; the callers give up at once and never
    // reread from there.
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

bool expect(const std::string& s, size_t& i, char c) {
  if (i >= s.size() || s[i] != c) return false;
  ++i;
  return true;
}

// HH:MM[:SS[.fraction]] at s[i..].
bool clock_time(const std::string& s, size_t& i) {
  int h, mi, sec;
  if (!digits(s, i, 2, h) || !expect(s, i, ':') || !digits(s, i, 2, mi) || h > 23 || mi > 59) return false;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!digits(s, i, 2, sec) || sec > 60) return false;  // 60: a leap second
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
      ++i;
      size_t start = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      if (i == start) return false;
    }
  }
  return true;
}

// The day of a date or time stamp; false when `s` is neither.
bool parse_day(const std::string& s, long long& day) {
  size_t i = 0;
  int y, m, d;
  if (!digits(s, i, 4, y) || !expect(s, i, '-') || !digits(s, i, 2, m) || !expect(s, i, '-') ||
      !digits(s, i, 2, d))
    return false;
  // The order of the tests matters: month_days may only be called once the month is known to be in
  // range. 2023-02-29 is refused here, 2024-02-29 passes.
  if (m < 1 || m > 12 || d < 1 || d > month_days(y, m)) return false;
  if (i < s.size()) {
    if (s[i] != 'T' && s[i] != 't' && s[i] != ' ') return false;
    ++i;
    if (!clock_time(s, i)) return false;
    // The zone is optional and its colon too (+0200). An offset is checked for form but never
    // applied, so 2024-03-05T23:30:00-05:00 stays on 5 March.
    if (i < s.size()) {
      if (s[i] == 'Z' || s[i] == 'z') {
        ++i;
      } else if (s[i] == '+' || s[i] == '-') {
        ++i;
        int oh, om;
        if (!digits(s, i, 2, oh) || oh > 23) return false;
        if (i < s.size() && s[i] == ':') ++i;
        if (!digits(s, i, 2, om) || om > 59) return false;
      }
    }
    // Anything left over, such as a character after the Z, makes the whole value no date.
    if (i != s.size()) return false;
  }
  day = days_from_civil(y, m, d);
  return true;
}

// The span is the last day minus the first, so 99 still means 100 calendar days, and a single date
// has span 0 and is binned by day.
Bin automatic_bin(long long span_days) {
  if (span_days < 100) return Bin::day;
  if (span_days < 700) return Bin::week;
  if (span_days < 3040) return Bin::month;
  return Bin::year;
}

// The first day of the bin of `day`.
long long bin_start(long long day, Bin bin) {
  switch (bin) {
    case Bin::week: {
      // 1970-01-01 was a Thursday: Monday is 3 days before it.
      long long since_monday = ((day + 3) % 7 + 7) % 7;
      // The second modulo keeps since_monday in 0 to 6 for days before 1970 too: Sunday 1969-12-28
      // is day -4, gives -1, then 6, and so starts at day -10, Monday 1969-12-22.
      return day - since_monday;
    }
    case Bin::month: {
      Civil c = civil_from_days(day);
      return days_from_civil(c.y, c.m, 1);
    }
    case Bin::year: return days_from_civil(civil_from_days(day).y, 1, 1);
    // A day is its own bin. make_groups replaces the automatic bin by a real one before it calls
    // this for any date.
    default: return day;
  }
}

// `start` must come from bin_start with the same bin: the month and year forms drop the rest of
// the date, so only bin starts give one name per bin.
std::string bin_label(long long start, Bin bin) {
  Civil c = civil_from_days(start);
  char buf[32];
  if (bin == Bin::year) std::snprintf(buf, sizeof buf, "%04d", c.y);
  else if (bin == Bin::month) std::snprintf(buf, sizeof buf, "%04d-%02d", c.y, c.m);
  else std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.y, c.m, c.d);
  return buf;
}

}  // namespace

// `out` is left as it was when the name is unknown.
bool parse_bin(const std::string& name, Bin& out) {
  for (int i = 0; i < 5; ++i)
    if (name == kBinNames[i]) {
      out = static_cast<Bin>(i);
      return true;
    }
  return false;
}

const char* bin_name(Bin bin) { return kBinNames[static_cast<int>(bin)]; }

// After a refusal `out` may be partly filled, so it is of use only when the status is ok.
base::Status make_groups(const std::vector<std::string>& raw, Bin bin, const std::string& name,
                         Groups& out) {
  out = Groups();
  std::vector<std::string> values;
  values.reserve(raw.size());
  for (const std::string& v : raw) {
    const size_t b = v.find_first_not_of(" \t"), e = v.find_last_not_of(" \t");
    // A value of blanks only is kept as an empty string, so that indices still match line numbers
    // and the next loop can report its line.
    values.push_back(b == std::string::npos ? std::string() : v.substr(b, e - b + 1));
  }
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i].empty())
      return base::Status::data(store::where(name, static_cast<long long>(i) + 1) +
                                "the group value is empty (every line needs one: a date or a label)");
  long long first = 0;
  // An explicit bin makes the values dates without looking at them. Otherwise the first value
  // alone decides, and an empty input counts as labels. The day parsed into `first` is not used.
  out.time = bin != Bin::automatic || (!values.empty() && parse_day(values[0], first));
  out.of_line.resize(values.size());
  if (!out.time) {
    std::unordered_map<std::string, int> index;
    for (size_t i = 0; i < values.size(); ++i) {
      // emplace keeps an existing entry, so only a label just inserted has an index equal to
      // names.size(). For a, b, a the indices are 0, 1 and 0: at the third value the size is 2 and
      // nothing is added.
      auto it = index.emplace(values[i], static_cast<int>(out.names.size())).first;
      if (it->second == static_cast<int>(out.names.size())) out.names.push_back(values[i]);
      out.of_line[i] = it->second;
    }
    return base::Status::ok();
  }
  std::vector<long long> days(values.size());
  for (size_t i = 0; i < values.size(); ++i)
    if (!parse_day(values[i], days[i]))
      return base::Status::data(
          store::where(name, static_cast<long long>(i) + 1) + "\"" + store::shown(values[i]) +
          "\" is not a date (YYYY-MM-DD, or a time stamp such as 2024-03-05T14:30:00Z)" +
          (bin == Bin::automatic ? ": the first line holds one, so every line must"
                                 : std::string(": --bin ") + bin_name(bin) + " needs dates"));
  out.bin = bin;
  if (!days.empty() && bin == Bin::automatic) {
    auto [lo, hi] = std::minmax_element(days.begin(), days.end());
    out.bin = automatic_bin(*hi - *lo);
  }
  std::map<long long, int> starts;  // bin start -> group, in time order
  // Dates of one bin collapse to one key. Only bins that hold a line get an entry, so a gap in the
  // dates leaves a gap in the names.
  for (long long d : days) starts.emplace(bin_start(d, out.bin), 0);
  for (auto& [start, g] : starts) {
    // The numbers can be given only now that all keys are in, because a later line may hold an
    // earlier date.
    g = static_cast<int>(out.names.size());
    out.names.push_back(bin_label(start, out.bin));
  }
  // at() finds its key in every case, since the same days and bin filled the map above.
  for (size_t i = 0; i < days.size(); ++i) out.of_line[i] = starts.at(bin_start(days[i], out.bin));
  return base::Status::ok();
}

base::Status read_group_values(const std::string& path, std::vector<std::string>& values) {
  values.clear();
  store::InputFile in;
  base::Status st = in.open(path);
  if (!st.is_ok()) return st;
  std::string line;
  while (in.next_line(line)) values.push_back(line);
  // Lines read before a failure remain in `values`, so the status must be looked at before they
  // are used.
  if (in.failed()) return in.read_status();
  return base::Status::ok();
}

}  // namespace report
