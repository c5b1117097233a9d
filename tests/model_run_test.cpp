// Estimation through Model::run: the fixed seed, the order and number of
// random draws, reproducible model files, and recovery of planted topics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "src/doc.h"
#include "src/model.h"
#include "src/sampler.h"
#include "synth/planted_corpus.h"
#include "tests/test_support.h"

namespace ts = testing_support;

namespace {

std::string fmt(double v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

// Every test here fixes the seed; none may leave it fixed for the next one.
class ModelRun : public ::testing::Test {
 protected:
  void TearDown() override { Sampler::clear_init_seed(); }
};

// The files of one Model::run with a fixed seed.
struct RunFiles {
  std::string pz;
  std::string pw_z;
};

RunFiles run_model(const std::string& corpus, int K, int W, double alpha, double beta, int n_iter,
                   uint32_t seed) {
  ts::TempDir dir;
  ts::write_file(dir / "corpus", corpus);
  Sampler::fix_init_seed(seed);
  Model model(K, W, alpha, beta, n_iter, 100, false);
  model.run(dir / "corpus", dir.path() + "/");
  return {ts::read_file(dir / ("k" + std::to_string(K) + ".pz")),
          ts::read_file(dir / ("k" + std::to_string(K) + ".pw_z"))};
}

std::vector<Biterm> terms_of(const std::string& corpus) {
  std::vector<Biterm> bs;
  std::istringstream is(corpus);
  std::string line;
  while (std::getline(is, line)) Doc(line).gen_biterms(bs, 15);
  return bs;
}

// Reads one line of the text form: numbers, each followed by a space.
std::vector<double> parse_row(const std::string& line) {
  std::vector<double> v;
  std::istringstream is(line);
  double x;
  while (is >> x) v.push_back(x);
  return v;
}

std::vector<std::vector<double>> parse_matrix(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream is(text);
  std::string line;
  while (std::getline(is, line)) rows.push_back(parse_row(line));
  return rows;
}

const char kSmallCorpus[] =
    "3 7 7 12\n"
    "5\n"
    "\n"
    "1 2 3 4 5 6 7 8 9 10 11 0 1 2 3 4\n"
    "11 0 11 6\n"
    "8 9";

}  // namespace

// With no sweep the files show the initial assignment: term b gets topic
// r_b mod K, r_b being the b-th value of the generator seeded with the fixed
// seed, and the files are those counts smoothed by alpha and beta.
TEST_F(ModelRun, FixedSeedGivesTheInitialAssignmentOfThatSeed) {
  const int K = 4, W = 13;
  const double alpha = 0.5, beta = 0.1;
  const uint32_t seed = 20240611u;
  RunFiles files = run_model(kSmallCorpus, K, W, alpha, beta, 0, seed);

  std::vector<Biterm> bs = terms_of(kSmallCorpus);
  ASSERT_GT(bs.size(), 100u);
  std::vector<int> n2(K, 0), n3(K, 0);
  std::vector<std::vector<int>> nwz(K, std::vector<int>(W, 0));
  Sampler::seed(seed);
  for (const Biterm& b : bs) {
    int k = Sampler::next() % K;
    nwz[k][b.get_wi()]++;
    nwz[k][b.get_wj()]++;
    if (b.get_wz() == -1) {
      n2[k]++;
    } else {
      n3[k]++;
      nwz[k][b.get_wz()]++;
    }
  }

  std::string pz, pw_z;
  const double N = static_cast<double>(bs.size());
  for (int k = 0; k < K; ++k) pz += fmt((n2[k] + n3[k] + alpha) / (K * alpha + N)) + " ";
  for (int k = 0; k < K; ++k) {
    const double denom = static_cast<double>(2 * n2[k] + 3 * n3[k]) + W * beta;
    for (int w = 0; w < W; ++w) pw_z += fmt((nwz[k][w] + beta) / denom) + " ";
    pw_z += "\n";
  }
  EXPECT_EQ(files.pz, pz);
  EXPECT_EQ(files.pw_z, pw_z);
}

// Initialisation takes one generator value per term and every sweep one more
// per term, nothing else: after the run the generator stands exactly
// (1 + n_iter) * N values after the seed.
TEST_F(ModelRun, DrawsOneValuePerTermAtInitAndPerSweep) {
  const size_t N = terms_of(kSmallCorpus).size();
  const uint32_t seed = 777u;
  for (int n_iter : {0, 1, 3}) {
    SCOPED_TRACE("n_iter=" + std::to_string(n_iter));
    run_model(kSmallCorpus, 3, 13, 1.0, 0.1, n_iter, seed);
    const int after_run = Sampler::next();
    Sampler::seed(seed);
    for (size_t i = 0; i < (1 + n_iter) * N; ++i) Sampler::next();
    EXPECT_EQ(after_run, Sampler::next());
  }
}

TEST_F(ModelRun, SameSeedSameFilesOtherSeedOtherFiles) {
  synth::PlantedConfig cfg;
  cfg.docs = 60;
  cfg.vocab = 40;
  cfg.topics = 4;
  cfg.min_len = 2;
  cfg.max_len = 12;
  cfg.seed = 5;
  const std::string corpus = synth::to_text(synth::make_planted(cfg));

  RunFiles a = run_model(corpus, 5, 40, 2.0, 0.1, 8, 424242u);
  RunFiles b = run_model(corpus, 5, 40, 2.0, 0.1, 8, 424242u);
  RunFiles c = run_model(corpus, 5, 40, 2.0, 0.1, 8, 424243u);
  ASSERT_FALSE(a.pw_z.empty());
  EXPECT_EQ(a.pz, b.pz);
  EXPECT_EQ(a.pw_z, b.pw_z);
  EXPECT_NE(a.pw_z, c.pw_z);
}

// A corpus planted from known topics, each document drawn from one of them.
// Were every term labelled with its document's planted topic, row t of p(w|z)
// would be the word shares of the terms of topic t's documents (the planted
// topic as the model sees it, in terms rather than words). After enough sweeps
// the learned topics must match these one to one, up to a small total
// variation distance, and their top words must be the planted topic's most
// likely words. A conditional that ignores the word counts, or reads the
// counts of another topic, leaves the topics mixed and fails this.
// The seed fixes the chain. With K equal to the planted count a chain can
// also settle with two planted topics in one learned topic and another one
// split in two (about one chain in ten on this corpus); the chain of this
// seed does not, and ends within a distance of about 0.002 of the target.
TEST_F(ModelRun, RecoversPlantedTopics) {
  synth::PlantedConfig cfg;
  cfg.docs = 200;
  cfg.vocab = 200;
  cfg.topics = 4;
  cfg.min_len = 3;
  cfg.max_len = 20;
  cfg.zipf = 1.0;
  cfg.noise = 0.05;
  cfg.seed = 3;
  const synth::PlantedCorpus planted = synth::make_planted(cfg);
  const int K = cfg.topics, W = cfg.vocab;

  RunFiles files = run_model(synth::to_text(planted), K, W, 2.0, 0.1, 40, 1003u);
  const std::vector<std::vector<double>> pw_z = parse_matrix(files.pw_z);
  ASSERT_EQ(pw_z.size(), static_cast<size_t>(K));
  for (const auto& row : pw_z) ASSERT_EQ(row.size(), static_cast<size_t>(W));

  std::vector<std::vector<double>> target(K, std::vector<double>(W, 0.0));
  for (size_t d = 0; d < planted.docs.size(); ++d) {
    std::string line;
    for (int w : planted.docs[d]) line += std::to_string(w) + " ";
    std::vector<Biterm> bs;
    Doc(line).gen_biterms(bs, 15);
    std::vector<double>& row = target[planted.doc_topic[d]];
    for (const Biterm& b : bs) {
      row[b.get_wi()] += 1;
      row[b.get_wj()] += 1;
      if (b.get_wz() != -1) row[b.get_wz()] += 1;
    }
  }
  for (auto& row : target) {
    const double s = std::accumulate(row.begin(), row.end(), 0.0);
    for (double& x : row) x /= s;
  }

  auto top_words = [&](int k, int n) {
    std::vector<int> ids(W);
    std::iota(ids.begin(), ids.end(), 0);
    std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) { return pw_z[k][a] > pw_z[k][b]; });
    ids.resize(n);
    return ids;
  };

  std::vector<int> match(K, -1);
  for (int t = 0; t < K; ++t) {
    SCOPED_TRACE("planted topic " + std::to_string(t));
    double best = 2.0;
    for (int k = 0; k < K; ++k) {
      double tv = 0;
      for (int w = 0; w < W; ++w) tv += std::abs(target[t][w] - pw_z[k][w]);
      tv /= 2;
      if (tv < best) {
        best = tv;
        match[t] = k;
      }
    }
    EXPECT_LT(best, 0.05);
    // The planted topic's five most likely words lead the learned topic.
    const std::vector<int> top = top_words(match[t], 10);
    EXPECT_EQ(top[0], planted.topics[t][0]);
    for (int r = 0; r < 5; ++r) {
      const int w = planted.topics[t][r];
      EXPECT_TRUE(std::find(top.begin(), top.end(), w) != top.end())
          << "planted rank " << r << ", word " << w << " is not among the learned top 10";
    }
  }
  std::vector<int> sorted = match;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end())
      << "two planted topics matched the same learned topic";
}
