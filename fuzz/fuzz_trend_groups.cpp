// The groups file of trends and report --groups on any bytes, under each
// bin: a status, never a crash; on success every line has a group, time
// bins are listed in time order, once each.
#include "fuzz/fuzz_file.h"
#include "report/trend_groups.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::write_file("groups.txt", data, size);
  std::vector<std::string> values;
  if (!report::read_group_values(path, values).is_ok()) return 0;
  for (report::Bin bin : {report::Bin::automatic, report::Bin::day, report::Bin::week, report::Bin::month,
                          report::Bin::year}) {
    report::Groups g;
    if (!report::make_groups(values, bin, path, g).is_ok()) continue;
    if (g.of_line.size() != values.size()) __builtin_trap();
    for (int i : g.of_line)
      if (i < 0 || static_cast<size_t>(i) >= g.names.size()) __builtin_trap();
    // Names of bins are zero-padded dates of four-digit years: in time
    // order, their text is in byte order too.
    if (g.time)
      for (size_t i = 1; i < g.names.size(); ++i)
        if (!(g.names[i - 1] < g.names[i])) __builtin_trap();
  }
  return 0;
}
