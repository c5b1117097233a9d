// The C++ API through the eyes of a program that links it: a fit on word
// ids writes the model files of btm-cli train for the same seed and
// threads; a fit on text uses index's tokenizer and vocabulary rules and
// opens in btm-cli; the answers agree with btm-cli's (infer, evaluate
// --heldout); bad settings are named; the progress callback and the stop
// flag work; a failed call leaves the model as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "api/model.h"
#include "store/dir_commit.h"
#include "tests/test_support.h"

using namespace testing_support;

namespace {

synth::PlantedCorpus planted() {
  synth::PlantedConfig c;
  c.docs = 400;
  c.vocab = 60;
  c.topics = 4;
  c.seed = 11;
  return synth::make_planted(c);
}

btm::FitSettings small(int topics, int iterations) {
  btm::FitSettings s;
  s.n_topics = topics;
  s.n_iter = iterations;
  s.seed = 7;
  s.n_threads = 2;
  return s;
}

std::vector<double> parse_values(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> v;
  for (std::string t; in >> t;) v.push_back(t == "-nan" || t == "nan" ? std::nan("") : std::stod(t));
  return v;
}

TEST(ModelApi, FitOnIdsWritesTheFilesOfBtmCliTrain) {
  TempDir dir;
  const synth::PlantedCorpus p = planted();
  write_file(dir / "c.ids", synth::to_text(p));
  for (const std::string sampler : {"exact", "mh"}) {
    btm::FitSettings s = small(4, 15);
    s.sampler = sampler;
    btm::Model model;
    ASSERT_TRUE(btm::Model::fit(btm::Documents::of_ids(p.docs), s, {}, model).is_ok());
    ASSERT_TRUE(model.save(dir / ("api-" + sampler)).is_ok());
    RunResult r = run_cli({"train", "--corpus", "c.ids", "--model-dir", "cli-" + sampler, "-k", "4", "-n",
                           "15", "--seed", "7", "--threads", "2", "--sampler", sampler, "-q"},
                          dir);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* f : {"/k4.pz", "/k4.pw_z"})
      EXPECT_EQ(read_file(dir / ("api-" + sampler) + f), read_file(dir / ("cli-" + sampler) + f))
          << sampler << f;
    EXPECT_EQ(model.info().sampler, sampler);
  }
}

TEST(ModelApi, FitOnTextOpensInBtmCliAndAgreesWithItsAnswers) {
  TempDir dir;
  std::vector<std::string> lines;
  std::string text;
  const synth::PlantedCorpus p = planted();
  for (const auto& d : p.docs) {
    std::string line;
    for (int w : d) line += "Word" + std::to_string(w) + (w % 3 ? " " : ", ");
    lines.push_back(line);
    text += line + "\n";
  }
  lines.push_back("");  // an empty document keeps its row
  text += "\n";
  write_file(dir / "t.txt", text);
  btm::VocabularySettings vocab;
  vocab.min_count = 2;
  btm::Model model;
  ASSERT_TRUE(btm::Model::fit(btm::Documents::of_text(lines), small(4, 20), vocab, model).is_ok());
  ASSERT_NE(model.vocabulary(), nullptr);
  EXPECT_EQ((*model.vocabulary())[0].rfind("word", 0), 0u);  // lowercased by the tokenizer
  ASSERT_TRUE(model.save(dir / "m").is_ok());

  // p(z|d) as infer --input gives it, for every line.
  std::vector<double> theta;
  ASSERT_TRUE(model.transform(btm::Documents::of_text(lines), "sum_b", 3, theta).is_ok());
  RunResult r = run_cli({"infer", "--model-dir", "m", "--input", "t.txt", "-o", "-", "-q"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<double> cli = parse_values(r.out);
  ASSERT_EQ(cli.size(), theta.size());
  for (size_t i = 0; i < cli.size(); ++i) EXPECT_NEAR(theta[i], cli[i], 1e-5 * cli[i] + 1e-12) << i;
  // The empty document's row is p(z).
  const size_t K = model.topic_prior().size();
  const std::vector<double> last(theta.end() - K, theta.end());
  EXPECT_EQ(last, model.topic_prior());

  // Held-out perplexity per word as evaluate --heldout reports it.
  r = run_cli({"index", "--vocab", "m/vocab.txt", "--input", "t.txt", "--corpus", "t.ids", "-q"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_cli({"evaluate", "--model-dir", "m", "--heldout", "t.ids", "--format", "json"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  double heldout = 0;
  ASSERT_TRUE(model.heldout_perplexity(btm::Documents::of_text(lines), heldout).is_ok());
  const size_t at = r.out.find("\"perplexity\":", r.out.find("\"heldout\""));
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_NEAR(heldout, std::stod(r.out.substr(at + 13)), 1e-6 * heldout);

  // Top words with their probabilities: p(w|z) of the word, in falling order.
  std::vector<std::vector<std::pair<std::string, double>>> top;
  ASSERT_TRUE(model.top_words(5, top).is_ok());
  ASSERT_EQ(top.size(), 4u);
  const size_t W = model.vocabulary()->size();
  for (size_t k = 0; k < top.size(); ++k)
    for (size_t i = 0; i < top[k].size(); ++i) {
      if (i > 0) {
        EXPECT_GE(top[k][i - 1].second, top[k][i].second);
      }
      size_t w = 0;
      while ((*model.vocabulary())[w] != top[k][i].first) ++w;
      EXPECT_EQ(top[k][i].second, model.topic_word()[k * W + w]);
    }

  // And back: the saved directory loads with the same values, as far as
  // the model files' text holds them.
  btm::Model back;
  ASSERT_TRUE(btm::Model::load(dir / "m", back).is_ok());
  ASSERT_EQ(back.topic_word().size(), model.topic_word().size());
  for (size_t i = 0; i < back.topic_word().size(); ++i)
    EXPECT_NEAR(back.topic_word()[i], model.topic_word()[i], 1e-5 * model.topic_word()[i]) << i;
  EXPECT_EQ(*back.vocabulary(), *model.vocabulary());
}

TEST(ModelApi, BadSettingsAreNamedAndLeaveTheModelAsItWas) {
  const synth::PlantedCorpus p = planted();
  btm::Model model;
  ASSERT_TRUE(btm::Model::fit(btm::Documents::of_ids(p.docs), small(3, 2), {}, model).is_ok());
  const std::vector<double> before = model.topic_word();
  struct Case {
    const char* name;
    btm::FitSettings fit;
    btm::VocabularySettings vocab;
    btm::Documents docs;
    const char* message;
  };
  auto with = [](auto change) {
    btm::FitSettings s = small(3, 2);
    change(s);
    return s;
  };
  auto vocab_with = [](auto change) {
    btm::VocabularySettings v;
    change(v);
    return v;
  };
  const btm::Documents ids = btm::Documents::of_ids(p.docs);
  const btm::Documents texts = btm::Documents::of_text({"apple banana cherry", "banana cherry date"});
  const std::vector<Case> cases = {
      {"no topics", with([](auto& s) { s.n_topics = 0; }), {}, ids, "n_topics must be 1 or more, not 0"},
      {"alpha", with([](auto& s) { s.alpha = -1; }), {}, ids, "alpha must be a positive finite number"},
      {"window", with([](auto& s) { s.window = 1; }), {}, ids, "window must be 2 or more, not 1"},
      {"seed", with([](auto& s) { s.seed = 1LL << 32; }), {}, ids, "seed must be"},
      {"threads",
       with([](auto& s) { s.n_threads = 5000; }),
       {},
       ids,
       "n_threads must be 0 (every CPU available) to 4096"},
      {"sampler",
       with([](auto& s) { s.sampler = "gibbs"; }),
       {},
       ids,
       "sampler must be \"exact\" or \"mh\""},
      {"max_df", small(3, 2), vocab_with([](auto& v) { v.max_df = "1.5"; }), texts, "max_df"},
      {"min_df", small(3, 2), vocab_with([](auto& v) { v.min_df = 0; }), texts, "min_df must be 1 or more"},
      {"stop word file", small(3, 2), vocab_with([](auto& v) { v.stopwords_file = "/nonexistent/stop"; }),
       texts, "stopwords: cannot open /nonexistent/stop"},
      {"vocab_size below an id",
       with([](auto& s) { s.vocab_size = 3; }),
       {},
       ids,
       "is outside the vocabulary"},
      {"no document", small(3, 2), {}, btm::Documents::of_ids({}), "docs holds no document"},
      {"only empty documents",
       small(3, 2),
       {},
       btm::Documents::of_text({"", " ... "}),
       "every document is empty"},
      {"negative id",
       small(3, 2),
       {},
       btm::Documents::of_ids({{0, 1}, {2, -1}}),
       "document 1, position 1: the word id -1 is negative"},
  };
  for (const Case& c : cases) {
    base::Status st = btm::Model::fit(c.docs, c.fit, c.vocab, model);
    EXPECT_FALSE(st.is_ok()) << c.name;
    EXPECT_NE(st.message().find(c.message), std::string::npos) << c.name << ": " << st.message();
    EXPECT_EQ(model.topic_word(), before) << c.name;
  }
  std::vector<double> out;
  base::Status st = model.transform(btm::Documents::of_text({"apple"}), "sum_b", 1, out);
  EXPECT_NE(st.message().find("the model has no vocabulary"), std::string::npos) << st.message();
  st = model.transform(ids, "max", 1, out);
  EXPECT_NE(st.message().find("mode must be \"sum_b\", \"sub_w\" or \"mix\""), std::string::npos)
      << st.message();
}

// A save never writes what the model directory could not read back, nor
// into a directory that a train is writing: a token with a tab or a line
// break is refused at the fit, a held train lock at the save, and the model
// saved there before stays whole.
TEST(ModelApi, ASaveWritesOnlyWhatReadsBackAndNotBesideATrain) {
  TempDir dir;
  btm::Model model;
  base::Status st = btm::Model::fit(btm::Documents::of_tokens({{"apple", "ban\tana"}, {"cherry", "apple"}}),
                                    small(2, 2), {}, model);
  EXPECT_EQ(st.message(),
            "document 0, position 1: the token \"ban\\x09ana\" holds a tab or a line break, which a "
            "vocabulary file cannot hold");
  st = btm::Model::fit(btm::Documents::of_tokens({{"apple", "banana"}, {"line\nbreak", "apple"}}),
                       small(2, 2), {}, model);
  EXPECT_NE(st.message().find("document 1, position 0"), std::string::npos) << st.message();
  ASSERT_TRUE(
      btm::Model::fit(btm::Documents::of_tokens({{"apple", "banana"}, {"cherry", "apple", "banana"}}),
                      small(2, 2), {}, model)
          .is_ok());
  ASSERT_TRUE(model.save(dir / "m").is_ok());
  const std::string before = read_file(dir / "m/model.json");
  {
    store::DirLock train;  // as btm-cli train holds it while it runs
    ASSERT_TRUE(train.lock(dir / "m", store::kTrainLock, store::DirLock::Mode::exclusive, false).is_ok());
    st = model.save(dir / "m");
    EXPECT_EQ(st.message(), "another btm-cli train is writing the model directory " + (dir / "m"));
  }
  EXPECT_EQ(read_file(dir / "m/model.json"), before);
  btm::Model back;
  EXPECT_TRUE(btm::Model::load(dir / "m", back).is_ok());
  EXPECT_TRUE(model.save(dir / "m").is_ok());
}

TEST(ModelApi, ProgressIsReportedAndTheStopFlagEndsAFit) {
  const synth::PlantedCorpus p = planted();
  std::vector<int> seen;
  uint64_t terms = 0;
  btm::FitControl control;
  control.progress = [&](int done, int total, uint64_t n) {
    EXPECT_EQ(total, 6);
    seen.push_back(done);
    terms = n;
  };
  btm::Model model;
  ASSERT_TRUE(btm::Model::fit(btm::Documents::of_ids(p.docs), small(3, 6), {}, model, control).is_ok());
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(terms, model.info().terms);

  std::atomic<bool> stop{false};
  control.stop = &stop;
  control.progress = [&](int done, int, uint64_t) {
    if (done == 2) stop = true;
  };
  btm::Model stopped;
  base::Status st = btm::Model::fit(btm::Documents::of_ids(p.docs), small(3, 1000), {}, stopped, control);
  EXPECT_FALSE(st.is_ok());
  EXPECT_EQ(st.message(), "stopped");
  EXPECT_FALSE(stopped.fitted());
}

}  // namespace
