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

// The seed is fixed, so separate calls give the same corpus and the models fitted from it can be
// compared across tests.
synth::PlantedCorpus planted() {
  synth::PlantedConfig c;
  c.docs = 400;
  c.vocab = 60;
  c.topics = 4;
  c.seed = 11;
  return synth::make_planted(c);
}

// Seed 7 and two threads are part of the result, so a btm-cli run that is compared with such a fit
// has to be given the same two values.
btm::FitSettings small(int topics, int iterations) {
  btm::FitSettings s;
  s.n_topics = topics;
  s.n_iter = iterations;
  s.seed = 7;
  s.n_threads = 2;
  return s;
}

// Splits on white space, so line ends vanish and the rows come out as one flat list, in the layout
// transform uses for its output. Both printed forms of nan become the same value.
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
    // The same settings as the command line below: 4 topics, 15 iterations, seed 7 and two
    // threads. A change here has to be made there too.
    btm::FitSettings s = small(4, 15);
    s.sampler = sampler;
    btm::Model model;
    ASSERT_TRUE(btm::Model::fit(btm::Documents::of_ids(p.docs), s, {}, model).is_ok());
    ASSERT_TRUE(model.save(dir / ("api-" + sampler)).is_ok());
    RunResult r = run_cli({"train", "--corpus", "c.ids", "--model-dir", "cli-" + sampler, "-k", "4", "-n",
                           "15", "--seed", "7", "--threads", "2", "--sampler", sampler, "-q"},
                          dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The files are compared as text, byte for byte, so even a difference in the last printed
    // digit fails.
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
    // Ids divisible by 3 are followed by a comma and the others by a space, so "Word6, Word7 "
    // also checks that the tokenizer drops punctuation. The capital letter checks its lowercasing.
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
  ASSERT_TRUE(
      model.transform(btm::Documents::of_text(lines), btm::Model::default_mode(), 3, theta).is_ok());
  RunResult r = run_cli({"infer", "--model-dir", "m", "--input", "t.txt", "-o", "-", "-q"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<double> cli = parse_values(r.out);
  ASSERT_EQ(cli.size(), theta.size());
  // btm-cli prints a limited number of digits, hence a relative tolerance: a value of 0.25 may
  // differ by 2.5e-6. The small constant covers values near zero. A nan on either side fails, as
  // no comparison with nan holds.
  for (size_t i = 0; i < cli.size(); ++i) EXPECT_NEAR(theta[i], cli[i], 1e-5 * cli[i] + 1e-12) << i;
  // The empty document's row is p(z).
  const size_t K = model.topic_prior().size();
  // theta holds K values per document, in document order, so the last K belong to the empty line
  // added at the end. They are copied from the prior, not computed, and so must be equal exactly.
  const std::vector<double> last(theta.end() - K, theta.end());
  EXPECT_EQ(last, model.topic_prior());

  // Held-out perplexity per word as evaluate --heldout reports it.
  r = run_cli({"index", "--vocab", "m/vocab.txt", "--input", "t.txt", "--corpus", "t.ids", "-q"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_cli({"evaluate", "--model-dir", "m", "--heldout", "t.ids", "--format", "json"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  double heldout = 0;
  ASSERT_TRUE(model.heldout_perplexity(btm::Documents::of_text(lines), heldout).is_ok());
  // The inner search finds the heldout object first, so that a perplexity reported earlier in the
  // output is not taken for it. If there is no such object, the outer search starts past the end
  // and the assertion below fails.
  const size_t at = r.out.find("\"perplexity\":", r.out.find("\"heldout\""));
  ASSERT_NE(at, std::string::npos) << r.out;
  // 13 is the length of "perplexity": with its quotes and colon. stod then skips a space and stops
  // after the number.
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
      // Finds the word's column. topic_word() is flat with W values per topic, so with W = 60 word
      // 5 of topic 2 would be at 2 * 60 + 5 = 125.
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
  // The failing fits below are all given this fitted model as their target, so the copy shows
  // whether one of them changed it.
  const std::vector<double> before = model.topic_word();
  struct Case {
    const char* name;
    btm::FitSettings fit;
    btm::VocabularySettings vocab;
    btm::Documents docs;
    const char* message;
  };
  // Starts from settings that are accepted and changes one of them, so the error can come from
  // that change alone.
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
  // The messages are fragments, looked up within the full message. Some values sit just past a
  // limit: 1LL << 32 is one more than the largest unsigned 32-bit number. The text " ... " is not
  // empty but holds no word, so it counts as an empty document. Documents and positions are
  // numbered from 0, which makes the -1 in the second document "document 1, position 1".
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
  // This model was fitted on ids, so it has no words to look the text up in. The next call passes
  // ids, to get past that check and reach the one on the mode.
  base::Status st = model.transform(btm::Documents::of_text({"apple"}), "sum_b", 1, out);
  EXPECT_NE(st.message().find("the model has no vocabulary"), std::string::npos) << st.message();
  st = model.transform(ids, "max", 1, out);
  EXPECT_NE(st.message().find("mode must be \"sum_b\", \"sub_w\", \"mix\" or \"em\""), std::string::npos)
      << st.message();
}

// A save never writes what the model directory could not read back, nor
// into a directory that a train is writing: a token with a tab or a line
// break is refused at the fit, a held train lock at the save, and the model
// saved there before stays whole.
TEST(ModelApi, ASaveWritesOnlyWhatReadsBackAndNotBesideATrain) {
  TempDir dir;
  btm::Model model;
  // The tab is shown as \x09 in the message, so the error itself stays on one line.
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
  // Read before the refused save and compared after it, to show that the refusal came before
  // anything was written to this file.
  const std::string before = read_file(dir / "m/model.json");
  {
    // The lock is held until the closing brace destroys it. The comparison, the load and the last
    // save come after that brace; the last save would be refused if the lock were still held.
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
  // Six iterations make seven calls, since progress is also reported once with 0 done, before the
  // first iteration ends.
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  // terms keeps the count from the last call, which has to agree with what the fitted model
  // records.
  EXPECT_EQ(terms, model.info().terms);

  std::atomic<bool> stop{false};
  // control holds a pointer to the flag, so the flag has to outlive the fit.
  control.stop = &stop;
  // The callback is replaced as well as the flag added: the first one expects a total of 6 and
  // would fail here, where the total is 1000. Setting the flag after two iterations ends the fit
  // long before that.
  control.progress = [&](int done, int, uint64_t) {
    if (done == 2) stop = true;
  };
  // A new model, so that fitted() can show that a stopped fit leaves no partial result behind.
  btm::Model stopped;
  base::Status st = btm::Model::fit(btm::Documents::of_ids(p.docs), small(3, 1000), {}, stopped, control);
  EXPECT_FALSE(st.is_ok());
  EXPECT_EQ(st.message(), "stopped");
  EXPECT_FALSE(stopped.fitted());
}

}  // namespace

namespace {

// A model of text: its vocabulary is part of the state.
btm::Model text_model() {
  std::vector<std::string> lines;
  // The loop binds to a member of the temporary corpus, which keeps the whole corpus alive until
  // the loop ends.
  for (const auto& d : planted().docs) {
    std::string line;
    for (int w : d) line += "w" + std::to_string(w) + " ";
    lines.push_back(line);
  }
  btm::Model model;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns a model.
  EXPECT_TRUE(btm::Model::fit(btm::Documents::of_text(lines), small(4, 10), {}, model).is_ok());
  return model;
}

}  // namespace

// The state holds every bit: the model made from it answers as the
// original, and saves the same files; a state that does not hold together
// is refused, naming what is wrong.
TEST(ModelApi, StateRoundTripIsExact) {
  TempDir dir;
  const btm::Model model = text_model();
  btm::ModelState state;
  ASSERT_TRUE(model.state(state).is_ok());
  btm::Model back;
  ASSERT_TRUE(btm::Model::from_state(state, back).is_ok());
  // Compared exactly, unlike a model loaded from its saved directory, where the printed digits
  // limit the precision.
  EXPECT_EQ(back.topic_word(), model.topic_word());
  EXPECT_EQ(back.topic_prior(), model.topic_prior());
  ASSERT_NE(back.vocabulary(), nullptr);
  EXPECT_EQ(*back.vocabulary(), *model.vocabulary());
  EXPECT_EQ(back.log_likelihood(), model.log_likelihood());
  EXPECT_EQ(back.info().seed, model.info().seed);
  // Covers a plain document, an empty one, whose row comes from the prior, and one that repeats a
  // word.
  const btm::Documents docs = btm::Documents::of_text({"w1 w5 w9", "", "w2 w2 w40 w3"});
  std::vector<double> a, b;
  ASSERT_TRUE(model.transform(docs, "sum_b", 1, a).is_ok());
  ASSERT_TRUE(back.transform(docs, "sum_b", 1, b).is_ok());
  EXPECT_EQ(a, b);
  ASSERT_TRUE(model.save(dir / "a").is_ok());
  ASSERT_TRUE(back.save(dir / "b").is_ok());
  // The division binds before the addition, so this is the path of directory a followed by
  // "/k4.pz".
  for (const char* f : {"/k4.pz", "/k4.pw_z", "/vocab.txt"})
    EXPECT_EQ(read_file(dir / "a" + f), read_file(dir / "b" + f)) << f;

  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*spoil)(btm::ModelState&);
    const char* message;
  };
  // One thing is spoiled per case, in a way that gets past the other checks. For words_short the
  // counts are shortened too; otherwise the mismatch between words and counts could be reported
  // instead of the one between the vocabulary and the model.
  const Case cases[] = {
      {"meta_not_json", [](btm::ModelState& s) { s.meta = "{"; }, "its record is not JSON"},
      {"pz_short", [](btm::ModelState& s) { s.pz.pop_back(); }, "does not have the recorded K = 4"},
      {"pw_z_long", [](btm::ModelState& s) { s.pw_z.push_back(0.5); }, "does not have the recorded K = 4"},
      {"value_zero", [](btm::ModelState& s) { s.pw_z[3] = 0; }, "a value is not positive"},
      {"value_nan", [](btm::ModelState& s) { s.pz[0] = std::nan(""); }, "a value is not positive"},
      {"word_twice", [](btm::ModelState& s) { s.words[1] = s.words[0]; }, "appears twice"},
      {"counts_short", [](btm::ModelState& s) { s.counts.pop_back(); }, "counts"},
      {"words_short",
       [](btm::ModelState& s) {
         s.words.pop_back();
         s.counts.pop_back();
       },
       "the vocabulary holds"},
  };
  for (const Case& c : cases) {
    // Spoils a copy, so the next case starts again from the good state.
    btm::ModelState bad = state;
    c.spoil(bad);
    btm::Model out;
    const base::Status st = btm::Model::from_state(bad, out);
    ASSERT_FALSE(st.is_ok()) << c.name;
    EXPECT_NE(st.message().find(c.message), std::string::npos) << c.name << ": " << st.message();
    EXPECT_FALSE(out.fitted()) << c.name;
  }
}

// Known words, and the top documents as topics --docs ranks them: by
// p(z|d), equal values by the lower number, never a document without words.
TEST(ModelApi, KnownWordsAndTopDocuments) {
  const btm::Model model = text_model();
  const btm::Documents docs = btm::Documents::of_text({"w1 w5 w9", "", "nothing known", "w1 w5 w9",
                                                       "w2 w40 zzz w3"});
  std::vector<long long> known;
  ASSERT_TRUE(model.known_words(docs, known).is_ok());
  // Unknown words are left out of the count: the last document has four words, but zzz is not in
  // the vocabulary, which leaves 3.
  EXPECT_EQ(known, (std::vector<long long>{3, 0, 0, 3, 3}));
  std::vector<double> theta;
  ASSERT_TRUE(model.transform(docs, "sum_b", 1, theta).is_ok());
  std::vector<std::vector<std::pair<long long, double>>> top;
  ASSERT_TRUE(model.top_documents(docs, 2, "sum_b", top).is_ok());
  ASSERT_EQ(top.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(top[k].size(), 2u) << k;
    // Documents 1 and 2 have no known word, so 0, 3 and 4 compete for two places. As 0 and 3 tie,
    // the result is either 0, 3 or 4, 0. The comparison is >= because at equal values the lower
    // number goes first.
    const bool first_wins = theta[0 * 4 + k] >= theta[4 * 4 + k];
    // Documents 0 and 3 are the same text: equal values, 0 listed first.
    const std::vector<long long> expected = first_wins ? std::vector<long long>{0, 3}
                                                       : std::vector<long long>{4, 0};
    EXPECT_EQ(top[k][0].first, expected[0]) << k;
    EXPECT_EQ(top[k][1].first, expected[1]) << k;
    EXPECT_EQ(top[k][0].second, theta[expected[0] * 4 + k]) << k;
  }
  // A request for zero documents is refused rather than answered with empty lists, and "sum" is
  // not a mode, though it begins one.
  EXPECT_FALSE(model.top_documents(docs, 0, "sum_b", top).is_ok());
  EXPECT_FALSE(model.top_documents(docs, 2, "sum", top).is_ok());
}

// Topics by group: the documents' rows of transform summed per group and
// normalised; documents without a known word not counted; bad groups
// named by their position.
TEST(ModelApi, TrendsAreTheRowsOfTransformSummedPerGroup) {
  const btm::Model model = text_model();
  const btm::Documents docs = btm::Documents::of_text({"w1 w5 w9", "", "nothing known", "w2 w40 w3",
                                                       "w9 w1"});
  // Four values fall in the first month and one, with a time of day, in the second. Documents 1
  // and 2 have no known word, so the first month counts 2 documents, the second 1, and 2 are
  // skipped.
  const std::vector<std::string> groups = {"2024-05-01", "2024-05-02", "2024-05-30", "2024-06-01T09:00:00Z",
                                           "2024-05-31"};
  std::vector<double> theta;
  ASSERT_TRUE(model.transform(docs, btm::Model::default_mode(), 1, theta).is_ok());
  btm::Trends t;
  ASSERT_TRUE(model.trends(docs, groups, "month", t).is_ok());
  EXPECT_TRUE(t.time);
  EXPECT_EQ(t.bin, "month");
  EXPECT_EQ(t.groups, (std::vector<std::string>{"2024-05", "2024-06"}));
  EXPECT_EQ(t.docs, (std::vector<long long>{2, 1}));
  EXPECT_EQ(t.skipped, 2);
  // Two groups of four topics, one group after the other, so the second month starts at index 4.
  ASSERT_EQ(t.share.size(), 8u);
  for (int k = 0; k < 4; ++k) {
    // A row of theta sums to 1, so normalising the sum of two rows divides it by 2. The second
    // month has a single document and keeps that document's row. The tolerance allows for rounding
    // in the sums.
    EXPECT_NEAR(t.share[k], (theta[0 * 4 + k] + theta[4 * 4 + k]) / 2, 1e-12) << k;
    EXPECT_NEAR(t.share[4 + k], theta[3 * 4 + k], 1e-12) << k;
  }
  base::Status st = model.trends(docs, {"a", "b"}, "auto", t);
  EXPECT_EQ(st.message(), "groups holds 2 values for 5 documents: one group per document");
  // Here positions count from 1: "soon" is the third value and is reported as groups:3, whereas
  // the errors about documents count from 0.
  st = model.trends(docs, {"2024-05-01", "2024-05-02", "soon", "2024-06-01", "2024-05-31"}, "auto", t);
  EXPECT_EQ(st.message().rfind("groups:3: \"soon\" is not a date", 0), 0u) << st.message();
  EXPECT_FALSE(model.trends(docs, groups, "hour", t).is_ok());
  TempDir dir;
  ASSERT_TRUE(model.report(dir / "r.html", &docs, 5, 2, "m", &groups, "month").is_ok());
  EXPECT_NE(read_file(dir / "r.html").find("\"groups\":[\"2024-05\",\"2024-06\"]"), std::string::npos);
  // Groups belong to documents, so giving them with a null document pointer is an error.
  EXPECT_FALSE(model.report(dir / "r.html", nullptr, 5, 2, "m", &groups, "month").is_ok());
}

// The report page of the API: written whole, with the coherence and the
// documents only when documents are given.
TEST(ModelApi, ReportWritesThePage) {
  TempDir dir;
  const btm::Model model = text_model();
  const btm::Documents docs = btm::Documents::of_text({"w1 w5 w9", "", "w2 w40 w3"});
  ASSERT_TRUE(model.report(dir / "with.html", &docs, 5, 2, "my model").is_ok());
  // A null pointer stands for no documents; the coherence values are computed from the documents
  // and so have to be missing from this page.
  ASSERT_TRUE(model.report(dir / "without.html", nullptr, 5, 2, "my model").is_ok());
  const std::string with = read_file(dir / "with.html"), without = read_file(dir / "without.html");
  EXPECT_NE(with.find("\"npmi\":"), std::string::npos);
  EXPECT_NE(with.find("\"text\":\"w1 w5 w9\""), std::string::npos);
  EXPECT_EQ(without.find("\"npmi\":"), std::string::npos);
  EXPECT_NE(without.find("\"model\":\"my model\""), std::string::npos);
  // The closing tag has 7 characters and one more follows it, so finding it 8 from the end shows
  // that the page was not cut short.
  EXPECT_EQ(with.rfind("</html>"), with.size() - 8);  // the whole page, ended
  // The directory none does not exist, so the write has to fail, and it must leave no file behind.
  const base::Status st = model.report(dir / "none/x.html", nullptr, 5, 2, "m");
  EXPECT_FALSE(st.is_ok());
  EXPECT_FALSE(file_exists(dir / "none/x.html"));
}
