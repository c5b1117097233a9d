#include "engine/memory_check.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace engine {

double available_memory() {
  double bytes = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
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
