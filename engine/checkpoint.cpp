#include "engine/checkpoint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "engine/background_sweep.h"

namespace engine {

namespace {

const char kStateMagic[8] = {'B', 'T', 'M', 'S', 'T', 'A', 'T', 'E'};
// Version 1: the exact sampler's state. Version 2 (the mh sampler's) adds
// to the header the sampler and its steps per term, and after the
// generators of version 1 the mh generators.
// Version 3 (a learned beta or a background topic, either sampler) has in
// their place the sampler, its steps, the fit's schedule, the background,
// the sweeps done and the current beta. A run without those settings
// writes version 1 or 2 as before.
const uint64_t kStateVersion = 1;
const uint64_t kMhStateVersion = 2;
const uint64_t kPriorsStateVersion = 3;
const uint64_t kMhSampler = 1;
// The background word of version 3: 2 when topic 0 is a background topic
// from which every word of a term may come (the labels then also name a
// term's background words). 1 was a background topic of whole terms only,
// whose states this tool no longer continues.
const uint64_t kBackgroundWords = 2;
// Labels are encoded and decoded this many at a time, so that no copy of
// all of them is made.
const uint64_t kLabelBlock = 1 << 16;

uint64_t bits_of(double d) {
  uint64_t v;
  std::memcpy(&v, &d, sizeof v);
  return v;
}

uint64_t decode_word(const char* b) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(b[i])) << (8 * i);
  return v;
}

// The sections of a state in file order: `sink` is handed the magic, then
// every 64-bit word, then the labels. Both the writer and the size walk
// this, so neither can list a section the other does not.
bool has_priors_section(const Checkpoint& c) { return c.optimize_every > 0 || c.background; }

template <class Sink>
void walk_sections(const Checkpoint& c, const TopicLabels& labels, Sink& sink) {
  const bool mh = c.sampler == Sampler::mh;
  const bool priors = has_priors_section(c);
  sink.raw(kStateMagic, sizeof kStateMagic);
  sink.word(priors ? kPriorsStateVersion : mh ? kMhStateVersion : kStateVersion);
  for (uint64_t v :
       {static_cast<uint64_t>(c.K), static_cast<uint64_t>(c.W), static_cast<uint64_t>(c.window),
        static_cast<uint64_t>(c.threads), labels.size(), c.docs, static_cast<uint64_t>(labels.bytes()),
        uint64_t{c.generators.size() + c.mix.size()}, bits_of(c.alpha), bits_of(c.beta)})
    sink.word(v);
  if (priors) {
    for (uint64_t v : {mh ? kMhSampler : 0, mh ? static_cast<uint64_t>(c.mh_steps) : 0,
                       static_cast<uint64_t>(c.optimize_every), static_cast<uint64_t>(c.optimize_burn_in),
                       c.background ? kBackgroundWords : 0, c.sweeps, bits_of(c.learned_beta)})
      sink.word(v);
    if (c.background) sink.word(bits_of(c.background_share));
  } else if (mh) {
    sink.word(kMhSampler);
    sink.word(static_cast<uint64_t>(c.mh_steps));
  }
  for (uint32_t g : c.generators) sink.word(g);
  for (uint64_t g : c.mix) sink.word(g);
  sink.labels(labels);
}

class StreamSink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}

  void raw(const char* b, size_t n) { out_.write(b, static_cast<std::streamsize>(n)); }
  void word(uint64_t v) {
    char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    out_.write(b, 8);
  }
  void labels(const TopicLabels& labels) {
    const int lb = labels.bytes();
    const uint64_t n = labels.size();
    std::vector<char> block;
    labels.with_array([&](const auto* array) {
      for (uint64_t t0 = 0; t0 < n; t0 += kLabelBlock) {
        const uint64_t t1 = std::min(n, t0 + kLabelBlock);
        block.assign((t1 - t0) * lb, 0);
        for (uint64_t t = t0; t < t1; ++t) {
          const uint32_t z = static_cast<uint32_t>(array[t]);
          for (int i = 0; i < lb; ++i) block[(t - t0) * lb + i] = static_cast<char>((z >> (8 * i)) & 0xFF);
        }
        out_.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    });
  }

 private:
  std::ostream& out_;
};

class CountingSink {
 public:
  void raw(const char*, size_t n) { bytes += n; }
  void word(uint64_t) { bytes += 8; }
  void labels(const TopicLabels& labels) { bytes += labels.size() * static_cast<uint64_t>(labels.bytes()); }

  uint64_t bytes = 0;
};

}  // namespace

void Checkpoint::write(std::ostream& out, const TopicLabels& labels) const {
  StreamSink sink(out);
  walk_sections(*this, labels, sink);
}

uint64_t Checkpoint::bytes(const TopicLabels& labels) const {
  CountingSink sink;
  walk_sections(*this, labels, sink);
  return sink.bytes;
}

base::Status Checkpoint::read(const std::function<size_t(char*, size_t)>& source, TopicLabels& labels) {
  char buf[8];
  auto word = [&](uint64_t& v) {
    if (source(buf, 8) != 8) return false;
    v = decode_word(buf);
    return true;
  };
  const base::Status cut_short = base::Status::data("the sampler state is cut short");
  uint64_t version = 0;
  if (source(buf, 8) != 8 || std::memcmp(buf, kStateMagic, 8) != 0 || !word(version))
    return base::Status::data("not a sampler state");
  if (version != kStateVersion && version != kMhStateVersion && version != kPriorsStateVersion)
    return base::Status::data("a sampler state of version " + std::to_string(version) +
                              ", this tool reads versions " + std::to_string(kStateVersion) + " to " +
                              std::to_string(kPriorsStateVersion));
  uint64_t file_K = 0, file_W = 0, file_window = 0, file_threads = 0, file_terms = 0, file_docs = 0,
           file_label_bytes = 0, file_generators = 0, alpha_bits = 0, beta_bits = 0;
  for (uint64_t* v : {&file_K, &file_W, &file_window, &file_threads, &file_terms, &file_docs,
                      &file_label_bytes, &file_generators, &alpha_bits, &beta_bits})
    if (!word(*v)) return cut_short;
  uint64_t file_sampler = 0, file_steps = 0;  // version 1: the exact sampler
  if (version == kMhStateVersion && (!word(file_sampler) || !word(file_steps))) return cut_short;
  // Version 2 is the mh sampler's alone: a sampler word of 0 there would
  // let an exact run take a state that is not of its layout.
  if (version == kMhStateVersion && file_sampler != kMhSampler)
    return base::Status::data("the sampler state is damaged: its sampler is " +
                              std::to_string(file_sampler));
  // Version 3: the sampler, its steps, the fit's schedule, the background,
  // the sweeps and the current beta; versions 1 and 2 have none of them.
  uint64_t file_every = 0, file_burn_in = 0, file_background = 0, file_sweeps = 0,
           file_beta_now = bits_of(beta);
  if (version == kPriorsStateVersion) {
    for (uint64_t* v : {&file_sampler, &file_steps, &file_every, &file_burn_in, &file_background,
                        &file_sweeps, &file_beta_now})
      if (!word(*v)) return cut_short;
    double now = 0;
    std::memcpy(&now, &file_beta_now, sizeof now);
    if (file_sampler > kMhSampler || file_background > kBackgroundWords || !(now > 0) ||
        !std::isfinite(now))
      return base::Status::data(
          "the sampler state is damaged: its sampler, background or beta is out of range");
    // Only a run with a beta fit or a background topic writes version 3,
    // and without a fit its beta never moves. Any other reading would take
    // a state of another layout, whose length is not the one this run
    // writes (a shared file's sections are read by that length).
    if (file_every == 0 && (file_background == 0 || file_beta_now != beta_bits))
      return base::Status::data(
          "the sampler state is damaged: its version names a beta fit or a background topic "
          "that it does not have");
  }
  uint64_t file_share = 0, run_share = background ? bits_of(background_share) : 0;
  if (file_background == kBackgroundWords && !word(file_share)) return cut_short;
  const bool mh = sampler == Sampler::mh;
  const struct {
    const char* what;
    uint64_t state, run;
  } checks[] = {{"sampler", file_sampler, mh ? kMhSampler : 0},
                {"mh steps", file_steps, mh ? static_cast<uint64_t>(mh_steps) : 0},
                {"topics", file_K, static_cast<uint64_t>(K)},
                {"vocabulary size", file_W, static_cast<uint64_t>(W)},
                {"window", file_window, static_cast<uint64_t>(window)},
                {"threads", file_threads, static_cast<uint64_t>(threads)},
                {"documents", file_docs, docs},
                {"terms", file_terms, labels.size()},
                {"label size", file_label_bytes, static_cast<uint64_t>(labels.bytes())},
                // Before the generators: a background topic adds generators.
                {"interval of the beta fit", file_every, static_cast<uint64_t>(optimize_every)},
                {"burn-in of the beta fit", file_burn_in, static_cast<uint64_t>(optimize_burn_in)},
                {"background topic", file_background, background ? kBackgroundWords : 0},
                {"background share", file_share, run_share},
                {"generators", file_generators, uint64_t{generators.size() + mix.size()}},
                {"alpha", alpha_bits, bits_of(alpha)},
                {"beta", beta_bits, bits_of(beta)}};
  for (const auto& c : checks)
    if (c.state != c.run)
      return base::Status::data(std::string("the sampler state belongs to another run: its ") + c.what +
                                " differ" + (std::string(c.what).back() == 's' ? "" : "s") +
                                " from this run's");
  sweeps = file_sweeps;
  std::memcpy(&learned_beta, &file_beta_now, sizeof learned_beta);
  for (uint32_t& g : generators) {
    uint64_t v = 0;
    if (!word(v) || v > UINT32_MAX) return base::Status::data("the sampler state is cut short or damaged");
    g = static_cast<uint32_t>(v);
  }
  for (uint64_t& g : mix)
    if (!word(g)) return cut_short;
  const int lb = labels.bytes();
  const uint64_t n = labels.size();
  // With a background topic a label is a topic and a mask of its words.
  const uint32_t limit = static_cast<uint32_t>(background ? kSwitchMasks * K : K);
  std::vector<char> block;
  base::Status st = base::Status::ok();
  labels.with_array([&](auto* array) {
    using Label = std::remove_pointer_t<decltype(array)>;
    for (uint64_t t0 = 0; t0 < n; t0 += kLabelBlock) {
      const uint64_t t1 = std::min(n, t0 + kLabelBlock);
      block.resize((t1 - t0) * lb);
      if (source(block.data(), block.size()) != block.size()) {
        st = cut_short;
        return;
      }
      for (uint64_t t = t0; t < t1; ++t) {
        uint32_t z = 0;
        for (int i = 0; i < lb; ++i)
          z |= static_cast<uint32_t>(static_cast<unsigned char>(block[(t - t0) * lb + i])) << (8 * i);
        if (z >= limit) {
          st = base::Status::data("the sampler state is damaged: term " + std::to_string(t) +
                                  " has the topic " + std::to_string(z));
          return;
        }
        array[t] = static_cast<Label>(z);
      }
    }
  });
  if (!st.is_ok()) return st;
  if (source(buf, 1) != 0) return base::Status::data("the sampler state has bytes after its end");
  return st;
}

}  // namespace engine
