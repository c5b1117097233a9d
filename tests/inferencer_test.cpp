/*
 * Compares the text that engine::Inferencer writes with what Infer writes for the same model and
 * documents. The fixture trains a small model, leaves its files in a temporary directory and keeps
 * the inference documents twice, as a file for Infer and in memory for the engine. The
 * per-document routines of Infer give the expected text; Infer::run must match it first, then the
 * engine with one and with three threads. Training has to come before both, since they work from
 * the files it leaves.
 */
#include "engine/inferencer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "src/infer.h"
#include "src/model.h"
#include "src/pmat.h"
#include "src/pvec.h"
#include "src/sampler.h"
#include "synth/planted_corpus.h"
#include "tests/test_support.h"

using testing_support::read_file;
using testing_support::same_text;
using testing_support::TempDir;
using testing_support::write_file;

// The modes in their straightforward form, document by document, without
// the fast path that Infer::run takes.
struct InferAccess {
  static std::string reference_text(const std::string& mode, int K, const std::string& dir,
                                    const std::string& corpus_path) {
    Infer inf(mode, K);
    inf.load_para(dir);
    std::ifstream in(corpus_path);
    std::string line, text;
    while (std::getline(in, line)) {
      Doc doc(line);
      // A new vector for each line, so no document starts from the values of the one before. An
      // empty line still adds a row, which keeps row numbers equal to line numbers.
      Pvec<double> pz_d(K);
      if (mode == "sum_b") inf.doc_infer_sum_b(doc, pz_d);
      // The keyword is sub_w while the method says sum_w; the keyword sum_w itself is refused by
      // parse_infer_mode.
      if (mode == "sub_w") inf.doc_infer_sum_w(doc, pz_d);
      if (mode == "mix") inf.doc_infer_mix(doc, pz_d);
      text += pz_d.str(' ') + "\n";
    }
    return text;
  }
};

namespace {

// Model files written by the library's estimation, and a corpus with empty
// lines and a one-word line, in a directory that Infer reads.
class InferencerVsInfer : public testing::TestWithParam<const char*> {
 protected:
  static constexpr int K = 6, W = 120;

  void SetUp() override {
    synth::PlantedConfig pc;
    pc.docs = 200;
    pc.vocab = W;
    pc.topics = 3;
    pc.noise = 0.2;
    pc.min_len = 0;
    synth::PlantedCorpus planted = synth::make_planted(pc);
    planted.docs.push_back({7});
    planted.docs.push_back({});
    // Written before the line with ids 500 and 600 is added, because training knows ids 0 to 119
    // only.
    write_file(dir / "corpus", synth::to_text(planted));
    // Inference also meets ids outside the model: every term of this line
    // has its middle id outside, so it is skipped by the modes.
    planted.docs.push_back({500, 600, 3});
    for (const auto& d : planted.docs) corpus.add_doc(d);
    write_file(dir / "infer_corpus", synth::to_text(planted));
    // The seed is set on the Sampler class rather than on the model, so it is cleared after the
    // run to keep it out of other tests.
    Sampler::fix_init_seed(42);
    Model model(K, W, 2, 0.1, 10, 1000, false);
    testing::internal::CaptureStdout();
    model.run(dir / "corpus", prefix());
    testing::internal::GetCapturedStdout();
    Sampler::clear_init_seed();
  }

  // The slash matters: file names are appended directly, as in prefix() + "k6.pz_d".
  std::string prefix() const { return dir.path() + "/"; }

  kernel::TopicModel load_model() const {
    std::string stem = prefix() + "k" + std::to_string(K) + ".";
    Pvec<double> pz;
    pz.loadFile(stem + "pz");
    Pmat<double> pw_z;
    pw_z.load(stem + "pw_z");
    kernel::TopicModel m;
    m.K = K;
    m.W = pw_z.cols();
    m.pz = pz.to_vector();
    // The rows are laid end to end, so p(w|k) is at k * W + w.
    for (int k = 0; k < K; ++k) {
      std::vector<double> row = pw_z[k].to_vector();
      m.pw_z.insert(m.pw_z.end(), row.begin(), row.end());
    }
    return m;
  }

  TempDir dir;
  kernel::Corpus corpus;
};

TEST_P(InferencerVsInfer, WritesTheSameTextAsTheStraightforwardModes) {
  const std::string mode = GetParam();
  testing::internal::CaptureStdout();
  const std::string expected = InferAccess::reference_text(mode, K, prefix(), dir / "infer_corpus");
  Infer inf(mode, K);
  inf.run(dir / "infer_corpus", prefix());
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(same_text(read_file(prefix() + "k6.pz_d"), expected)) << "Infer::run, mode " << mode;

  kernel::TopicModel model = load_model();
  kernel::InferMode m;
  ASSERT_TRUE(kernel::parse_infer_mode(mode, m));
  engine::Inferencer inferencer(model, m);
  // btm's nan rows of empty documents are p(z) here.
  const std::string rows = testing_support::prior_for_empty_rows(expected,
                                                                 read_file(prefix() + "k6.pz") + "\n");
  // Three threads must give the rows in document order, as one thread does.
  for (int threads : {1, 3}) {
    std::ostringstream out;
    ASSERT_TRUE(inferencer.infer_to(corpus, threads, out));
    EXPECT_TRUE(same_text(out.str(), rows)) << mode << " with " << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, InferencerVsInfer, testing::Values("sum_b", "sub_w", "mix"));

TEST(InferMode, OnlyTheKeywordsParse) {
  kernel::InferMode m;
  EXPECT_TRUE(kernel::parse_infer_mode("sub_w", m));
  EXPECT_EQ(m, kernel::InferMode::sub_w);
  for (const char* bad : {"sum_w", "SUM_B", "", "mix "})
    EXPECT_FALSE(kernel::parse_infer_mode(bad, m)) << bad;
}

}  // namespace
