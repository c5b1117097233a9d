#include "engine/sampler_kind.h"

namespace engine {

namespace {

// Every sampler with its name: the one table both directions read.
struct Named {
  Sampler sampler;
  const char* name;
};
constexpr Named kNames[] = {{Sampler::exact, "exact"}, {Sampler::mh, "mh"}};

}  // namespace

const char* sampler_name(Sampler sampler) {
  for (const Named& n : kNames)
    if (n.sampler == sampler) return n.name;
  return "unknown";
}

bool parse_sampler(const std::string& text, Sampler& sampler) {
  for (const Named& n : kNames)
    if (text == n.name) {
      sampler = n.sampler;
      return true;
    }
  return false;
}

}  // namespace engine
