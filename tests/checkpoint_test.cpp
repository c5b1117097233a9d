// The sampler state's format (engine/checkpoint.h): the bytes a state has
// always had, and state_bytes() against what the writer writes.
#include "engine/checkpoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/trainer.h"
#include "synth/planted_corpus.h"
#include "tests/test_support.h"

using testing_support::read_state_from;
using testing_support::state_of;

namespace {

std::string hex(const std::string& bytes) {
  std::string s;
  char b[3];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    s += b;
  }
  return s;
}

// Four documents of 15 terms in all: 4, 10, 1 and 0.
kernel::Corpus tiny_corpus() {
  kernel::Corpus c;
  for (const std::vector<int>& d : std::vector<std::vector<int>>{{0, 1, 2}, {1, 2, 3, 4}, {4, 0}, {3}})
    c.add_doc(d);
  return c;
}

struct GoldenCase {
  const char* name;
  engine::Sampler sampler;
  int threads, K;
  const char* state;  // hex
  friend void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }
};

// A state written by this tool must be readable by every later build:
// these are the bytes that the builds so far have written for each run
// (the magic, the version, the header, the generators, the labels), so a
// change of the format, the order of its sections or a label's width fails
// here. 300 topics take two-byte labels, 65537 four-byte ones.
class CheckpointGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(CheckpointGolden, TheStateHasTheBytesOfEveryEarlierBuild) {
  const GoldenCase& c = GetParam();
  const kernel::Corpus corpus = tiny_corpus();
  engine::TrainConfig cfg;
  cfg.K = c.K;
  cfg.W = 5;
  cfg.alpha = 1;
  cfg.beta = 0.1;
  cfg.seed = 7;
  cfg.threads = c.threads;
  cfg.sampler = c.sampler;
  engine::Trainer t(corpus, cfg);
  t.initialize();
  t.sweep();
  t.sweep();
  const std::string state = state_of(t);
  EXPECT_EQ(hex(state), c.state);
  // Read back, it is the same state again.
  engine::Trainer r(corpus, cfg);
  const base::Status st = read_state_from(r, state);
  ASSERT_TRUE(st.is_ok()) << st.message();
  EXPECT_EQ(state_of(r), state);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CheckpointGolden,
    testing::Values(GoldenCase{"exact_1_thread", engine::Sampler::exact, 1, 3,
                               "42544d5354415445"
                               "0100000000000000"  // magic, version
                               "0300000000000000"
                               "0500000000000000"
                               "0f00000000000000"  // K, W, window
                               "0100000000000000"
                               "0f00000000000000"
                               "0400000000000000"  // threads, terms, documents
                               "0100000000000000"
                               "0100000000000000"  // label bytes, generators
                               "000000000000f03f"
                               "9a9999999999b93f"                  // alpha, beta
                               "fac7b3fe00000000"                  // generators
                               "000000000001000100010101010102"},  // labels
                    GoldenCase{"mh_2_threads", engine::Sampler::mh, 2, 3,
                               "42544d5354415445"
                               "0200000000000000"  // magic, version
                               "0300000000000000"
                               "0500000000000000"
                               "0f00000000000000"  // K, W, window
                               "0200000000000000"
                               "0f00000000000000"
                               "0400000000000000"  // threads, terms, documents
                               "0100000000000000"
                               "0500000000000000"  // label bytes, generators
                               "000000000000f03f"
                               "9a9999999999b93f"  // alpha, beta
                               "0100000000000000"
                               "0400000000000000"  // sampler (mh), steps
                               "24c30aaf00000000"
                               "40a3c32500000000"
                               "0df0d28c00000000"  // generators
                               "419d812108762ad0"
                               "e4bde6f3b2b36d21"
                               "020202020201010102010101010102"},  // labels
                    GoldenCase{"exact_2_threads_16_bit", engine::Sampler::exact, 2, 300,
                               "42544d5354415445"
                               "0100000000000000"  // magic, version
                               "2c01000000000000"
                               "0500000000000000"
                               "0f00000000000000"  // K, W, window
                               "0200000000000000"
                               "0f00000000000000"
                               "0400000000000000"  // threads, terms, documents
                               "0200000000000000"
                               "0300000000000000"  // label bytes, generators
                               "000000000000f03f"
                               "9a9999999999b93f"  // alpha, beta
                               "24c30aaf00000000"
                               "08aa207300000000"
                               "b302519000000000"  // generators
                               "3200fe00ad000801c700460048001c01af0084004b002b01b200b1002600"},  // labels
                    GoldenCase{"mh_1_thread_32_bit", engine::Sampler::mh, 1, 65537,
                               "42544d5354415445"
                               "0200000000000000"  // magic, version
                               "0100010000000000"
                               "0500000000000000"
                               "0f00000000000000"  // K, W, window
                               "0100000000000000"
                               "0f00000000000000"
                               "0400000000000000"  // threads, terms, documents
                               "0400000000000000"
                               "0200000000000000"  // label bytes, generators
                               "000000000000f03f"
                               "9a9999999999b93f"  // alpha, beta
                               "0100000000000000"
                               "0400000000000000"  // sampler (mh), steps
                               "24c30aaf00000000"
                               "1598e9c3ad39c564"  // generators
                               "576d000012a7000038cf0000e974000023a400004c740000649c0000b6280000"  // labels
                               "84e20000eb2a0000ff29000004b8000079850000c44f0000d77b0000"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// state_bytes() is what write_state writes, for both samplers, labels of
// one, two and four bytes, one thread and three, at every point of a run
// where the generators are kept differently: before the first sweep (the
// workers' not yet started), between sweeps (held by the workers), after
// release_threads() (kept for the next workers) and after read_state().
TEST(CheckpointSize, StateBytesIsWhatTheWriterWrites) {
  synth::PlantedConfig pc;
  pc.docs = 40;
  pc.vocab = 30;
  pc.max_len = 8;
  const kernel::Corpus corpus = testing_support::to_corpus(synth::make_planted(pc));
  for (engine::Sampler sampler : {engine::Sampler::exact, engine::Sampler::mh})
    for (int K : {6, 300, 65537})
      for (int threads : {1, 3}) {
        engine::TrainConfig cfg;
        cfg.K = K;
        cfg.W = pc.vocab;
        cfg.seed = 3;
        cfg.threads = threads;
        cfg.sampler = sampler;
        const std::string run = std::string(sampler == engine::Sampler::mh ? "mh" : "exact") + ", K " +
                                std::to_string(K) + ", " + std::to_string(threads) + " threads";
        engine::Trainer t(corpus, cfg);
        t.initialize();
        EXPECT_EQ(t.state_bytes(), state_of(t).size()) << run << ", initialized";
        t.sweep();
        EXPECT_EQ(t.state_bytes(), state_of(t).size()) << run << ", after a sweep";
        t.release_threads();
        const std::string released = state_of(t);
        EXPECT_EQ(t.state_bytes(), released.size()) << run << ", threads released";
        engine::Trainer r(corpus, cfg);
        const base::Status st = read_state_from(r, released);
        ASSERT_TRUE(st.is_ok()) << run << ": " << st.message();
        EXPECT_EQ(r.state_bytes(), state_of(r).size()) << run << ", read back";
        // The labels take the rest: the smallest type that holds K topics.
        const uint64_t label_bytes = K <= 256 ? 1 : K <= 65536 ? 2 : 4;
        const uint64_t generators = (threads > 1 ? 1 + threads : 1) +
                                    (sampler == engine::Sampler::mh ? threads : 0);
        const uint64_t header = 8 * (12 + (sampler == engine::Sampler::mh ? 2 : 0));
        EXPECT_EQ(t.state_bytes(), header + 8 * generators + t.terms() * label_bytes) << run;
      }
}

}  // namespace

namespace {

// A state cut anywhere is refused, with the reason of the section it ends
// in; other versions and a generator that no 32-bit generator can hold
// are refused too. The state: the mh sampler's on two threads, with
// two-byte labels, so that every section is there.
TEST(CheckpointRead, AStateCutOrDamagedAnywhereIsRefused) {
  const kernel::Corpus corpus = tiny_corpus();
  engine::TrainConfig cfg;
  cfg.K = 300;
  cfg.W = 5;
  cfg.seed = 7;
  cfg.threads = 2;
  cfg.sampler = engine::Sampler::mh;
  engine::Trainer t(corpus, cfg);
  t.initialize();
  t.sweep();
  const std::string good = state_of(t);
  // magic and version, 10 header words, sampler and steps, 3 + 2 generators
  const size_t header_end = 16 + 8 * 10 + 16, crt_end = header_end + 8 * 3, mix_end = crt_end + 8 * 2;
  ASSERT_EQ(good.size(), mix_end + 2 * t.terms());
  for (size_t n = 0; n < good.size(); ++n) {
    const std::string why = n < 16           ? "not a sampler state"
                            : n < header_end ? "the sampler state is cut short"
                            : n < crt_end    ? "the sampler state is cut short or damaged"
                                             : "the sampler state is cut short";
    engine::Trainer r(corpus, cfg);
    const base::Status st = read_state_from(r, good.substr(0, n));
    EXPECT_EQ(st.message(), why) << "cut after " << n << " bytes";
  }
  auto with_word = [&](size_t at, uint64_t v) {
    std::string s = good;
    for (int i = 0; i < 8; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  const struct {
    std::string bytes;
    std::string error;
  } cases[] = {
      {with_word(8, 4), "a sampler state of version 4, this tool reads versions 1 to 3"},
      {with_word(8, 1), "the sampler state belongs to another run: its sampler differs from this run's"},
      {with_word(16 + 8 * 10, 0), "the sampler state is damaged: its sampler is 0"},
      {with_word(16 + 8 * 4, t.terms() + 1),
       "the sampler state belongs to another run: its terms differ from this run's"},
      {with_word(16 + 8 * 6, 1),
       "the sampler state belongs to another run: its label size differs from this run's"},
      {with_word(header_end + 8, uint64_t{1} << 32), "the sampler state is cut short or damaged"},
      {good.substr(0, mix_end) + std::string(2 * t.terms(), '\xff'),
       "the sampler state is damaged: term 0 has the topic 65535"},
  };
  for (const auto& c : cases) {
    engine::Trainer r(corpus, cfg);
    const base::Status st = read_state_from(r, c.bytes);
    EXPECT_EQ(st.kind(), base::Status::Kind::data) << c.error;
    EXPECT_EQ(st.message(), c.error);
  }
}

// A run that learns beta or has a background topic writes version 3: in
// place of version 2's sampler words, the sampler, its steps, the fit's
// interval and burn-in, the background, the sweeps done and the beta of
// the sweeps. Read back it continues with that beta and count of sweeps;
// a run of other such settings (or one without them) refuses it.
TEST(CheckpointPriors, AStateOfLearnedPriorsCarriesTheirPlaceInTheRun) {
  const kernel::Corpus corpus = tiny_corpus();
  engine::TrainConfig cfg;
  cfg.K = 3;
  cfg.W = 5;
  cfg.seed = 7;
  cfg.optimize_every = 2;
  cfg.optimize_burn_in = 2;
  cfg.background = true;
  engine::Trainer t(corpus, cfg);
  t.initialize();
  for (int i = 0; i < 3; ++i) t.sweep();
  ASSERT_NE(t.beta(), cfg.beta);
  const std::string state = state_of(t);
  auto word = [&](const std::string& s, size_t at) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
      v |= static_cast<uint64_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return v;
  };
  const size_t priors = 16 + 8 * 10;
  EXPECT_EQ(word(state, 8), 3u);
  uint64_t beta_bits;
  const double beta = t.beta();
  std::memcpy(&beta_bits, &beta, sizeof beta_bits);
  uint64_t share_bits;
  std::memcpy(&share_bits, &cfg.background_share, sizeof share_bits);
  const uint64_t expected[] = {0, 0, 2, 2, 2, 3, beta_bits, share_bits};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(word(state, priors + 8 * i), expected[i]) << "word " << i;
  EXPECT_EQ(t.state_bytes(), state.size());

  engine::Trainer r(corpus, cfg);
  base::Status st = read_state_from(r, state);
  ASSERT_TRUE(st.is_ok()) << st.message();
  EXPECT_EQ(r.beta(), t.beta());
  EXPECT_EQ(r.sweeps_done(), 3u);
  t.sweep();
  r.sweep();
  EXPECT_EQ(state_of(r), state_of(t));
  EXPECT_TRUE(r.estimate().pw_z == t.estimate().pw_z);

  const struct {
    int every, burn_in;
    bool background;
    std::string error;
  } others[] = {
      {3, 2, true,
       "the sampler state belongs to another run: its interval of the beta fit differs from this run's"},
      {2, 5, true,
       "the sampler state belongs to another run: its burn-in of the beta fit differs from this run's"},
      {2, 2, false,
       "the sampler state belongs to another run: its background topic differs from this run's"},
      {0, 2, false,
       "the sampler state belongs to another run: its interval of the beta fit differs from this run's"},
  };
  for (const auto& o : others) {
    engine::TrainConfig c = cfg;
    c.optimize_every = o.every;
    c.optimize_burn_in = o.burn_in;
    c.background = o.background;
    engine::Trainer other(corpus, c);
    st = read_state_from(other, state);
    EXPECT_EQ(st.message(), o.error) << o.every << " " << o.burn_in << " " << o.background;
  }
  // A state of today's plain run (version 1) is no run of learned priors.
  engine::TrainConfig plain = cfg;
  plain.optimize_every = 0;
  plain.background = false;
  engine::Trainer p(corpus, plain);
  p.initialize();
  engine::Trainer q(corpus, cfg);
  st = read_state_from(q, state_of(p));
  EXPECT_EQ(
      st.message(),
      "the sampler state belongs to another run: its interval of the beta fit differs from this run's");
  // A background topic of another share belongs to another run; one of
  // whole terms only (the background word 1) is no longer continued.
  engine::TrainConfig share = cfg;
  share.background_share = 0.25;
  engine::Trainer s(corpus, share);
  EXPECT_EQ(read_state_from(s, state).message(),
            "the sampler state belongs to another run: its background share differs from this run's");
  std::string whole_terms = state.substr(0, priors + 8 * 4) + '\1' + state.substr(priors + 8 * 4 + 1);
  whole_terms.erase(priors + 8 * 7, 8);
  engine::Trainer w(corpus, cfg);
  EXPECT_EQ(read_state_from(w, whole_terms).message(),
            "the sampler state belongs to another run: its background topic differs from this run's");
  // A beta of 0 or a background word of 3 is damage.
  for (size_t at : {priors + 8 * 6, priors + 8 * 4}) {
    std::string bad = state;
    for (int i = 0; i < 8; ++i) bad[at + i] = at == priors + 8 * 4 && i == 0 ? 3 : 0;
    engine::Trainer b(corpus, cfg);
    st = read_state_from(b, bad);
    EXPECT_EQ(st.message(),
              "the sampler state is damaged: its sampler, background or beta is out of range");
  }
  // Version 3 is written only with a beta fit or a background topic, and
  // without a fit its beta is the header's. A plain state dressed as
  // version 3 is damage, not a state of another length than this run's.
  const std::string plain_state = state_of(p);
  uint64_t plain_beta;
  std::memcpy(&plain_beta, &plain.beta, sizeof plain_beta);
  auto words = [](std::initializer_list<uint64_t> ws) {
    std::string out;
    for (uint64_t v : ws)
      for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  };
  std::string dressed = plain_state.substr(0, priors) + words({0, 0, 0, 0, 0, 0, plain_beta}) +
                        plain_state.substr(priors);
  dressed[8] = 3;
  engine::TrainConfig bg_only = cfg;
  bg_only.optimize_every = 0;
  bg_only.optimize_burn_in = 0;
  engine::Trainer b(corpus, bg_only);
  b.initialize();
  std::string moved = state_of(b);
  moved[priors + 8 * 6] ^= 1;
  const std::string damage =
      "the sampler state is damaged: its version names a beta fit or a background topic that it does "
      "not have";
  engine::Trainer d1(corpus, plain), d2(corpus, bg_only);
  EXPECT_EQ(read_state_from(d1, dressed).message(), damage);
  EXPECT_EQ(read_state_from(d2, moved).message(), damage);
  engine::Trainer d3(corpus, bg_only);
  EXPECT_TRUE(read_state_from(d3, state_of(b)).is_ok());
}

}  // namespace
