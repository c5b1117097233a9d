#include "engine/memory_check.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace engine {

namespace {

// The first number of the file at `path` in bytes (a "kB" after it
// multiplies by 1024) after the text `key`; negative when there is none.
double number_after(const char* path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::istringstream fields(line.substr(key.size()));
    double v = -1;
    std::string unit;
    if (!(fields >> v)) return -1;
    return fields >> unit && unit == "kB" ? v * 1024 : v;
  }
  return -1;
}

}  // namespace

double available_memory() {
  double bytes = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
  // What the system can give without swapping others out: the memory that
  // other processes use is not available.
  const double free = number_after("/proc/meminfo", "MemAvailable:");
  if (free >= 0) bytes = std::min(bytes, free);
  // Within a cgroup's memory limit (cgroup v2), less what the group uses.
  const double limit = number_after("/sys/fs/cgroup/memory.max", "");
  const double used = number_after("/sys/fs/cgroup/memory.current", "");
  if (limit >= 0 && used >= 0) bytes = std::min(bytes, std::max(0.0, limit - used));
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit;
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      bytes = std::min(bytes, static_cast<double>(limit.rlim_cur));
  }
  return bytes;
}

std::string gib(double bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f GiB", bytes / (1024.0 * 1024 * 1024));
  return buf;
}

void choose_memory_layout(TrainConfig& cfg, const kernel::Corpus& corpus, bool distributed) {
  if (cfg.sampler != Sampler::mh || cfg.threads > 1 || !cfg.mh_snapshot) return;
  const uint64_t terms = Trainer::corpus_terms(corpus, cfg.window);
  const double have = available_memory();
  TrainConfig lean = cfg;
  lean.mh_snapshot = false;
  if (Trainer::memory_needed(cfg, terms, corpus.docs(), true, distributed) > have &&
      Trainer::memory_needed(lean, terms, corpus.docs(), true, distributed) <= have)
    cfg.mh_snapshot = false;
}

std::string memory_shortfall(const TrainConfig& cfg, const kernel::Corpus& corpus, bool distributed) {
  const uint64_t terms = Trainer::corpus_terms(corpus, cfg.window);
  const double need = Trainer::memory_needed(cfg, terms, corpus.docs(), true, distributed);
  const double have = available_memory();
  if (need <= have) return "";
  return "needs about " + gib(need) + " of memory for " + std::to_string(cfg.K) + " topics x " +
         std::to_string(cfg.W) + " words on " + std::to_string(cfg.threads) +
         (cfg.threads == 1 ? " thread" : " threads") + ", more than the " + gib(have) + " available";
}

}  // namespace engine
