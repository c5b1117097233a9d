// The em inference mode: a document's own topic mixture fitted to its terms
// with the model held (kernel/topic_posterior.h), through engine::Inferencer
// as every front end calls it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/inferencer.h"
#include "kernel/corpus.h"
#include "kernel/topic_model.h"
#include "kernel/topic_posterior.h"
#include "synth/dirichlet_corpus.h"

namespace {

using kernel::InferMode;

std::vector<double> infer(const engine::Inferencer& inf, const std::vector<int>& ws) {
  std::vector<double> out(inf.topics());
  inf.infer(ws.data(), ws.size(), out.data());
  return out;
}

// Two topics of two words each, every word almost only in its own topic
// (eps elsewhere), and p(z) = (0.8, 0.2).
kernel::TopicModel two_topics() {
  const double eps = 1e-9, own = 0.5 - eps;
  kernel::TopicModel m;
  m.K = 2;
  m.W = 4;
  m.pz = {0.8, 0.2};
  m.pw_z = {own, own, eps, eps,   // topic 0: words 0 and 1
            eps, eps, own, own};  // topic 1: words 2 and 3
  return m;
}

// The document 0 0 1 2 3 has 20 terms (10 pairs, 10 triples). A term with
// more words of one topic than of the other is that topic's (10 of topic
// 0, 4 of topic 1); a pair of one word of each is as likely under both, so
// its posterior is the prior itself (6 such pairs). The fixed point
// theta0 = (10 + 6 theta0 + s) / (20 + 2 s) is theta0 = (10 + s) / (14 + 2 s):
// the corpus p(z) is gone, where sum_b keeps it in the 6 even pairs
// ((10 + 6 * 0.8) / 20 = 0.74) and sub_w counts words (3 of 5 = 0.6).
TEST(InferEm, FixedPointOfTermsOfOneTopicAndEvenTerms) {
  const kernel::TopicModel m = two_topics();
  const std::vector<int> doc = {0, 0, 1, 2, 3};
  const double s = kernel::TopicPosterior::kEmSmoothing;
  const double want = (10 + s) / (14 + 2 * s);
  const std::vector<double> em = infer(engine::Inferencer(m, InferMode::em), doc);
  EXPECT_NEAR(em[0], want, 1e-6);
  EXPECT_NEAR(em[1], 1 - want, 1e-6);
  EXPECT_NEAR(infer(engine::Inferencer(m, InferMode::sum_b), doc)[0], 0.74, 1e-6);
  EXPECT_NEAR(infer(engine::Inferencer(m, InferMode::sub_w), doc)[0], 0.6, 1e-6);
  // The same fixed point from the mirrored corpus prior: the start does
  // not decide it.
  kernel::TopicModel flipped = m;
  flipped.pz = {0.2, 0.8};
  EXPECT_NEAR(infer(engine::Inferencer(flipped, InferMode::em), doc)[0], want, 1e-6);
}

// A document with nothing to fit gets the row the other modes give it: no
// word, or only ids outside the model, p(z); one known word (alone, or with
// an unknown one, which takes the pair's only term with it) that word's
// p(z|w), as in sub_w and sum_b.
TEST(InferEm, DocumentsWithoutTermsKeepTheOtherModesRows) {
  const kernel::TopicModel m = two_topics();
  const engine::Inferencer em(m, InferMode::em), sub_w(m, InferMode::sub_w), sum_b(m, InferMode::sum_b);
  const double w2 = 0.8 * 1e-9 / (0.8 * 1e-9 + 0.2 * (0.5 - 1e-9));  // p(z=0|w=2)
  const struct {
    std::vector<int> doc;
    double z0;  // the row's first value; the second is 1 - z0
    bool in_sum_b;
  } cases[] = {
      {{}, 0.8, true}, {{4, 7}, 0.8, true}, {{9}, 0.8, false}, {{2}, w2, true}, {{2, 9}, w2, false},
  };
  for (const auto& c : cases) {
    std::string name;
    for (int w : c.doc) name += std::to_string(w) + " ";
    SCOPED_TRACE("document \"" + name + "\"");
    const std::vector<double> got = infer(em, c.doc);
    EXPECT_NEAR(got[0], c.z0, 1e-12);
    EXPECT_NEAR(got[1], 1 - c.z0, 1e-12);
    EXPECT_EQ(got, infer(sub_w, c.doc));
    // sum_b stops at a lone word outside the model and counts an unknown
    // word's terms differently; where it takes the document, the same row.
    if (c.in_sum_b) {
      const std::vector<double> b = infer(sum_b, c.doc);
      EXPECT_NEAR(got[0], b[0], 1e-15);
      EXPECT_NEAR(got[1], b[1], 1e-15);
    }
  }
}

// On documents planted with known mixtures of known topics, inferred under
// those topics themselves, em's mixtures lie nearer the planted ones than
// those of sum_b and sub_w, which average posteriors under the corpus p(z)
// (and sub_w those of single words) and so pull every document towards it.
// A document is 1 to 3 of the planted one-topic documents in a row, a
// segment of 15 to 30 words each: its mixture is each topic's share of its
// words, and its terms, as the model's own terms, share a topic but where
// they cross two segments. The rows are the same bits on one thread and on
// several.
TEST(InferEm, NearerThePlantedMixturesThanSumBAndSubW) {
  synth::DirichletConfig cfg;
  cfg.docs = 1200;
  cfg.vocab = 300;
  cfg.topics = 5;
  cfg.beta = 0.2;
  cfg.min_len = 15;
  cfg.max_len = 30;
  cfg.seed = 7;
  const synth::DirichletCorpus planted = synth::make_dirichlet(cfg);
  const int K = cfg.topics;
  kernel::Corpus corpus;
  std::vector<std::vector<double>> mixtures;
  for (size_t s = 0, d = 0; s < planted.docs.size(); ++d) {
    std::vector<int> doc;
    std::vector<double> mix(K, 0.0);
    for (size_t j = 0; j <= d % 3 && s < planted.docs.size(); ++j, ++s) {
      doc.insert(doc.end(), planted.docs[s].begin(), planted.docs[s].end());
      mix[planted.doc_topic[s]] += static_cast<double>(planted.docs[s].size());
    }
    for (double& v : mix) v /= static_cast<double>(doc.size());
    corpus.add_doc(doc);
    mixtures.push_back(mix);
  }
  // The planted p(w|z), floored so that every value is positive, and the
  // uniform topic choice as p(z).
  kernel::TopicModel m;
  m.K = K;
  m.W = cfg.vocab;
  m.pz.assign(K, 1.0 / K);
  const double floor = 1e-6;
  for (const std::vector<double>& row : planted.topic_words)
    for (double v : row) m.pw_z.push_back((v + floor) / (1 + m.W * floor));

  std::vector<double> l1;  // the mean L1 distance of each mode's rows to the planted mixtures
  for (InferMode mode : {InferMode::em, InferMode::sum_b, InferMode::sub_w}) {
    const engine::Inferencer inf(m, mode);
    std::vector<double> one(corpus.docs() * K), several(corpus.docs() * K);
    inf.infer_all(corpus, 1, one.data());
    inf.infer_all(corpus, 4, several.data());
    EXPECT_EQ(one, several) << kernel::infer_mode_name(mode);
    double total = 0;
    for (size_t d = 0; d < corpus.docs(); ++d)
      for (int k = 0; k < K; ++k) total += std::fabs(one[d * K + k] - mixtures[d][k]);
    l1.push_back(total / static_cast<double>(corpus.docs()));
  }
  const double em = l1[0], sum_b = l1[1], sub_w = l1[2];
  // Measured: em 0.053, sum_b 0.182, sub_w 0.662.
  EXPECT_LT(em, 0.5 * sum_b) << "em " << em << ", sum_b " << sum_b;
  EXPECT_LT(em, 0.5 * sub_w) << "em " << em << ", sub_w " << sub_w;
}

}  // namespace
