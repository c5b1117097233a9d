#include "trainer.h"

namespace engine {

struct Trainer::Impl {};

Trainer::Trainer(const Corpus&, const TrainConfig&) : impl_(new Impl) {}
Trainer::~Trainer() = default;
void Trainer::initialize() {}
void Trainer::sweep() {}
uint64_t Trainer::terms() const { return 0; }
TopicModel Trainer::estimate() const { return {}; }
double Trainer::log_likelihood_per_term() const { return 0; }

}  // namespace engine
