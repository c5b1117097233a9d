// btm-cli summary, through the built program, on models trained in the test:
// what model.json records, and the topics by descending p(z) with the words
// of the model's vocabulary, of --vocab, or as ids.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace testing_support;
using nlohmann::json;

namespace {

RunResult cli(std::vector<std::string> args, const TempDir& dir) {
  args.insert(args.begin(), cli_exe());
  return run_program(args, dir.path());
}

// "name" padded to the block's name column (its longest name is
// "log-likelihood per term"), then the value.
std::string line(const std::string& name, const std::string& value) {
  return name + std::string(25 - name.size(), ' ') + value + "\n";
}

// Two themes, 30 documents of one and 10 of the other, so that the topics'
// p(z) differ; index records its settings, train --vocab keeps them.
class Summary : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string raw;
    for (int i = 0; i < 40; ++i) raw += i % 4 == 0 ? "drill engine fuel\n" : "apple banana cherry\n";
    write_file(dir / "raw.txt", raw);
    RunResult r = cli({"index", "--input", "raw.txt", "--corpus", "c.ids", "--vocab-out", "v"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    r = cli({"train", "--corpus", "c.ids", "--vocab", "v", "--model-dir", "m", "-k", "3", "-n", "25",
             "--seed", "4242", "--threads", "2", "--save-every", "10", "--quiet"},
            dir);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // The topic ids by descending p(z) (equal: lower id first), from the
  // model's p(z) file.
  std::vector<int> topic_order() const {
    std::istringstream in(read_file(dir / "m/k3.pz"));
    std::vector<double> pz;
    for (double v; in >> v;) pz.push_back(v);
    std::vector<int> order(pz.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return pz[a] > pz[b]; });
    return order;
  }
  TempDir dir;
};

// The final log-likelihood that train recorded, with 8 significant digits.
std::string log_likelihood_text(const json& meta) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.8g", meta["log_likelihood_per_term"].get<double>());
  return buf;
}

TEST_F(Summary, TextBlockThenTheTopicTable) {
  RunResult r = cli({"summary", "--model-dir", "m", "--top", "3"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const json meta = json::parse(read_file(dir / "m/model.json"));
  for (const std::string& want : {line("model", "m"),
                                  line("topics (K)", "3"),
                                  line("words (W)", "6"),
                                  line("alpha", "5"),
                                  line("beta", "0.1"),
                                  line("pair window", "15"),
                                  line("triple window", "10"),
                                  line("threads", "2"),
                                  line("save every", "10 iterations"),
                                  line("seed", "4242"),
                                  line("corpus", meta["corpus"].get<std::string>()),
                                  line("  documents", "40"),
                                  line("  tokens", "120"),
                                  line("  terms", "160"),
                                  line("iterations", "25 done of 25"),
                                  line("log-likelihood per term", log_likelihood_text(meta)),
                                  std::string("tokenizer\n"),
                                  line("  min_length", "2"),
                                  line("  stopwords_file", "none"),
                                  line("tool version", meta["tool_version"].get<std::string>()),
                                  line("words", "from the model's vocabulary")})
    EXPECT_NE(("\n" + r.out).find("\n" + want), std::string::npos) << want << "\n" << r.out;
  // The topic rows are those of topics, after one empty line.
  RunResult t = cli({"topics", "--model-dir", "m", "--top", "3"}, dir);
  ASSERT_EQ(t.status, 0) << t.err;
  const size_t table = r.out.find("\n\ntopic    p(z)");
  ASSERT_NE(table, std::string::npos) << r.out;
  EXPECT_TRUE(same_text(r.out.substr(table + 2), t.out));
  std::istringstream rows(t.out);
  std::string header;
  std::getline(rows, header);
  std::vector<int> order;
  for (int k; rows >> k;) {
    order.push_back(k);
    rows.ignore(1 << 20, '\n');
  }
  EXPECT_EQ(order, topic_order());
}

// The phrases of the tokenizer's settings (thousands of pairs) show as
// their count in each pass; the JSON keeps them all.
TEST(SummaryPhrases, TheTextBlockCountsThePhrasesOfEachPass) {
  TempDir dir;
  std::string raw;
  for (int i = 0; i < 6; ++i) raw += "new york times today\nsolar panel array\nwheat harvest\n";
  write_file(dir / "raw.txt", raw);
  RunResult r = cli({"index", "--input", "raw.txt", "--corpus", "c.ids", "--vocab-out", "v", "--phrases",
                     "--phrase-words", "3"},
                    dir);
  ASSERT_EQ(r.status, 0) << r.err;
  r = cli({"train", "--corpus", "c.ids", "--vocab", "v", "--model-dir", "m", "-k", "2", "-n", "2",
           "--quiet"},
          dir);
  ASSERT_EQ(r.status, 0) << r.err;
  RunResult text = cli({"summary", "--model-dir", "m"}, dir);
  ASSERT_EQ(text.status, 0) << text.err;
  // Every adjacent pair always together: six in the first pass; joined from
  // the left, new_york times_today and solar_panel array, of which the second
  // pass joins the latter (three words).
  EXPECT_NE(text.out.find("\n" + line("  phrases", "6, 1 pairs by pass")), std::string::npos) << text.out;
  RunResult j = cli({"summary", "--model-dir", "m", "--format", "json"}, dir);
  EXPECT_EQ(json::parse(j.out)["tokenizer"]["phrases"][1].dump(), R"([["solar_panel","array"]])");
}

TEST_F(Summary, JsonCarriesModelJsonsFieldsAndTheTopics) {
  // A recorded log-likelihood is shown as recorded.
  json meta = json::parse(read_file(dir / "m/model.json"));
  meta["log_likelihood_per_term"] = -2.75;
  write_file(dir / "m/model.json", meta.dump(2));
  RunResult r = cli({"summary", "--model-dir", "m", "--format", "json", "--top", "2"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const json j = json::parse(r.out);
  for (const char* key : {"topics", "vocab_size", "alpha", "beta", "window", "triple_window", "threads",
                          "save_every", "seed", "corpus", "documents", "tokens", "terms", "iterations",
                          "iterations_done", "log_likelihood_per_term", "tokenizer", "tool_version"})
    EXPECT_EQ(j[key], meta[key]) << key;
  EXPECT_EQ(j["seed"], 4242);
  EXPECT_EQ(j["topics"], 3);
  EXPECT_EQ(j["documents"], 40);
  EXPECT_EQ(j["iterations_done"], 25);
  EXPECT_EQ(j["tokenizer"]["documents"], 40);
  EXPECT_EQ(j["words"], "vocabulary");
  std::vector<int> order;
  for (const auto& t : j["topic_table"]) {
    order.push_back(t["topic"]);
    ASSERT_EQ(t["words"].size(), 2u);
  }
  EXPECT_EQ(order, topic_order());
  // The top words of the most probable topic are of the 30 documents' theme.
  const std::string top = j["topic_table"][0]["words"][0]["word"];
  EXPECT_TRUE(top == "apple" || top == "banana" || top == "cherry") << top;

  RunResult text = cli({"summary", "--model-dir", "m"}, dir);
  EXPECT_NE(text.out.find("\n" + line("log-likelihood per term", "-2.75")), std::string::npos) << text.out;
}

// Without a vocabulary in the model the rows show word ids, which --vocab
// turns into the words those ids stand for.
TEST_F(Summary, IdsWithoutAVocabularyWordsWithVocab) {
  RunResult r = cli({"train", "--corpus", "c.ids", "--model-dir", "bare", "-k", "2", "-n", "10", "--seed",
                     "3", "--quiet"},
                    dir);
  ASSERT_EQ(r.status, 0) << r.err;
  RunResult ids = cli({"summary", "--model-dir", "bare", "--format", "json", "--top", "6"}, dir);
  RunResult words =
      cli({"summary", "--model-dir", "bare", "--format", "json", "--top", "6", "--vocab", "v"}, dir);
  ASSERT_EQ(ids.status, 0) << ids.err;
  ASSERT_EQ(words.status, 0) << words.err;
  const json a = json::parse(ids.out), b = json::parse(words.out);
  EXPECT_EQ(a["words"], "ids");
  EXPECT_EQ(b["words"], "vocabulary");
  EXPECT_EQ(a["tokenizer"], nullptr);
  // Word ids 0..5: line i of v holds the word of id i.
  std::vector<std::string> vocab;
  std::istringstream in(read_file(dir / "v"));
  for (std::string id, word, count; in >> id >> word >> count;) vocab.push_back(word);
  ASSERT_EQ(vocab.size(), 6u);
  ASSERT_EQ(a["topic_table"].size(), 2u);
  for (size_t t = 0; t < 2; ++t) {
    const auto& wa = a["topic_table"][t]["words"];
    const auto& wb = b["topic_table"][t]["words"];
    ASSERT_EQ(wa.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
      EXPECT_EQ(vocab.at(std::stoul(wa[i]["word"].get<std::string>())), wb[i]["word"]);
  }
  RunResult text = cli({"summary", "--model-dir", "bare"}, dir);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("\n" + line("tokenizer", "not recorded")), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("word ids (the model holds no vocabulary"), std::string::npos) << text.out;
}

// A model.json that says more iterations were done than the run asked for
// was edited or damaged: refused, not shown as "1000000 done of 25".
TEST_F(Summary, MoreIterationsDoneThanAskedForIsRefused) {
  std::string meta = read_file(dir / "m/model.json");
  const size_t at = meta.find("\"iterations_done\": 25");
  ASSERT_NE(at, std::string::npos) << meta;
  meta.replace(at, 21, "\"iterations_done\": 1000000");
  write_file(dir / "m/model.json", meta);
  RunResult r = cli({"summary", "--model-dir", "m"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "btm-cli summary: m/model.json: the field \"iterations_done\" (1000000) exceeds \"iterations\" (25)\n");
}

TEST_F(Summary, Errors) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"--model-dir", "nowhere"},
       1,
       "btm-cli summary: cannot open nowhere/model.json: No such file or directory (is nowhere a "
       "model directory written by btm-cli train?)\n"},
      {{"--model-dir", "m", "--format", "tsv"}, 2, "--format: tsv not in {text,json}"},
      {{"--model-dir", "m", "--top", "0"}, 2, "--top"},
      {{}, 2, "--model-dir is required"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"summary"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = cli(args, dir);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_EQ(r.out, "");
    if (c.message.back() == '\n') EXPECT_EQ(r.err, c.message);
    else EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
