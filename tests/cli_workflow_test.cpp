// The analyst's whole workflow through the built programs, on generated
// text: raw text -> index with extra stop words and a document-frequency
// cap -> train -> summary -> topics with their top documents -> infer on new
// raw text as TSV -> held-out perplexity of the new text.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace testing_support;
using nlohmann::json;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Workflow, RawTextToTopicsDocumentsAndHeldOutPerplexity) {
  TempDir dir;
  RunResult text = run_program({sample_text_exe(), "--docs", "3300", "--seed", "5"}, dir.path());
  ASSERT_EQ(text.status, 0) << text.err;
  const std::vector<std::string> all = lines_of(text.out);
  std::string train_text, new_text;
  for (size_t i = 0; i < all.size(); ++i) (i < 3000 ? train_text : new_text) += all[i] + "\n";
  write_file(dir / "train.txt", train_text);
  write_file(dir / "new.txt", new_text);
  write_file(dir / "extra.stop", "Very\nsome, most\n");

  // index: the extra stop words and every word in more than 20% of the
  // documents are left out.
  RunResult index = run_cli({"index", "--input", "train.txt", "--corpus", "train.ids", "--vocab-out", "v",
                             "--stopwords", "extra.stop", "--max-df", "0.2", "--min-count", "3"},
                            dir);
  ASSERT_EQ(index.status, 0) << index.err;
  std::set<std::string> words;
  for (const std::string& line : lines_of(read_file(dir / "v")))
    words.insert(line.substr(line.find('\t') + 1, line.rfind('\t') - line.find('\t') - 1));
  for (const char* w : {"very", "some", "most", "the", "and"}) EXPECT_EQ(words.count(w), 0u) << w;
  ASSERT_GT(words.size(), 50u);
  const std::vector<std::string> docs = lines_of(read_file(dir / "train.ids"));
  ASSERT_EQ(docs.size(), 3000u);

  // train, with the vocabulary and the index settings kept in the model.
  RunResult train = run_cli({"train", "--corpus", "train.ids", "--vocab", "v", "--model-dir", "m", "-k",
                             "7", "-n", "150", "--seed", "3", "--threads", "2"},
                            dir);
  ASSERT_EQ(train.status, 0) << train.err;
  EXPECT_NE(train.err.find("btm-cli train: log-likelihood per term -"), std::string::npos) << train.err;
  EXPECT_TRUE(same_text(read_file(dir / "m/vocab.txt"), read_file(dir / "v")));

  // summary
  RunResult summary = run_cli({"summary", "--model-dir", "m", "--format", "json"}, dir);
  ASSERT_EQ(summary.status, 0) << summary.err;
  const json s = json::parse(summary.out);
  EXPECT_EQ(s["seed"], 3);
  EXPECT_EQ(s["iterations_done"], 150);
  EXPECT_EQ(s["documents"], 3000);
  EXPECT_TRUE(s["log_likelihood_per_term"].is_number());
  EXPECT_EQ(s["tokenizer"]["max_df"], "0.2");
  EXPECT_NE(s["tokenizer"]["stopwords_file"].get<std::string>().find("extra.stop"), std::string::npos);
  ASSERT_EQ(s["topic_table"].size(), 7u);

  // topics with their top documents as text: each listed document is the
  // line of its number, and infer on the raw training text gives it the
  // same p(z|d) of that topic.
  RunResult best = run_cli({"infer", "--model-dir", "m", "--input", "train.txt", "--format", "tsv",
                            "--top-topics", "7", "-o", "-", "-q"},
                           dir);
  ASSERT_EQ(best.status, 0) << best.err;
  const std::vector<std::string> best_rows = lines_of(best.out);
  ASSERT_EQ(best_rows.size(), 3001u);
  RunResult topics = run_cli({"topics", "--model-dir", "m", "--top", "10", "--docs", "3", "--corpus",
                              "train.ids", "--texts", "train.txt", "--format", "json"},
                             dir);
  ASSERT_EQ(topics.status, 0) << topics.err;
  const json t = json::parse(topics.out);
  ASSERT_EQ(t["topics"].size(), 7u);
  for (const json& topic : t["topics"]) {
    ASSERT_EQ(topic["docs"].size(), 3u);
    for (const json& d : topic["docs"]) {
      const size_t doc = d["doc"].get<size_t>();
      EXPECT_EQ(d["text"].get<std::string>(), all[doc]);
      std::istringstream row(best_rows[doc + 1]);
      std::string number, k, p;
      std::getline(row, number, '\t');
      bool found = false;
      while (!found && std::getline(row, k, '\t') && std::getline(row, p, '\t'))
        found = k == std::to_string(topic["topic"].get<int>());
      ASSERT_TRUE(found) << best_rows[doc + 1];
      EXPECT_NEAR(std::stod(p), d["p"].get<double>(), 1e-5 * d["p"].get<double>());
    }
  }

  // infer on new raw text, as TSV: a header and one row per line.
  RunResult infer = run_cli({"infer", "--model-dir", "m", "--input", "new.txt", "--format", "tsv",
                             "--top-topics", "2", "-o", "new.tsv", "-q"},
                            dir);
  ASSERT_EQ(infer.status, 0) << infer.err;
  const std::vector<std::string> rows = lines_of(read_file(dir / "new.tsv"));
  ASSERT_EQ(rows.size(), 301u);
  EXPECT_EQ(rows[0], "doc\ttopic_1\tp_1\ttopic_2\tp_2\twords");
  for (size_t i = 1; i < rows.size(); ++i)
    EXPECT_EQ(rows[i].substr(0, rows[i].find('\t')), std::to_string(i - 1));

  // held-out perplexity of the new text, mapped through the model's words:
  // far below the vocabulary size that a uniform model would score.
  RunResult ids =
      run_cli({"index", "--vocab", "m/vocab.txt", "--input", "new.txt", "--corpus", "new.ids", "-q"}, dir);
  ASSERT_EQ(ids.status, 0) << ids.err;
  RunResult eval = run_cli({"evaluate", "--model-dir", "m", "--heldout", "new.ids", "--format", "json"},
                           dir);
  ASSERT_EQ(eval.status, 0) << eval.err;
  const json h = json::parse(eval.out)["heldout"];
  EXPECT_GT(h["words"].get<long long>(), 300);
  const double perplexity = h["perplexity"].get<double>();
  EXPECT_LT(perplexity, static_cast<double>(words.size()) / 3) << perplexity;
}

}  // namespace
