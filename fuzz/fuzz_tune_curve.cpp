// The tune file of report --tune on any bytes: a status, never a crash;
// what it accepts has a point, distinct K of 1 or more and a pick among
// them.
#include <set>

#include "fuzz/fuzz_file.h"
#include "report/tune_curve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::write_file("tune.json", data, size);
  report::TuneCurve c;
  if (!report::read_tune_curve(path, c).is_ok()) return 0;
  if (c.points.empty()) __builtin_trap();
  std::set<int> ks;
  for (const report::TunePoint& p : c.points)
    if (p.topics < 1 || !ks.insert(p.topics).second) __builtin_trap();
  if (!ks.count(c.pick)) __builtin_trap();
  return 0;
}
