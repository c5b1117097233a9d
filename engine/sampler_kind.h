// Sampler: how the trainer draws a term's new topic, and the names the
// tools give the samplers (btm-cli train --sampler, model.json, the Python
// module's sampler=).
#pragma once

#include <string>

namespace engine {

// exact draws a term's topic from all K conditional weights (the btm
// program's sampler); mh takes mh_steps Metropolis-Hastings steps of O(1)
// each (engine/mh_sweep.h).
enum class Sampler { exact, mh };

// "exact" or "mh".
const char* sampler_name(Sampler sampler);
// The sampler that sampler_name() names `text`; false for any other text.
bool parse_sampler(const std::string& text, Sampler& sampler);

}  // namespace engine
