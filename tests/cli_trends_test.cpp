// btm-cli trends through the built program: the shares of topics planted
// with known shares per month recovered; the table as infer's rows summed
// per group, alike in text, TSV and JSON; and one message, naming the file
// and line, for groups that do not fit the corpus.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace testing_support;

namespace {

// Runs btm-cli trends on small corpora written to a temporary directory and checks what it prints.
// A document and its group are tied by line number alone, so the corpus and the groups file are
// written in step. One test trains on generated text with known monthly shares; the others share a
// fixture that trains a three-topic model on six short lines, then compare the table with infer's
// rows or pass groups that do not fit. The model has to be trained before trends can run, so a
// failed training ends the test.
size_t lines_of(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Two topics on disjoint halves of 40 words; in month m (1 to 12) a
// document is of topic A with probability m / 13, its 8 words drawn
// uniformly from its topic's half. The trained model's share of the topic
// of A's words follows m / 13.
TEST(Trends, RecoverThePlantedSharesOfEachMonth) {
  TempDir dir;
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> u(0, 1);
  std::string corpus, dates;
  for (int m = 1; m <= 12; ++m)
    for (int i = 0; i < 150; ++i) {
      // Drawn once per document, so its 8 words share one topic. The probability runs from 1/13
      // (0.077) in January to 12/13 (0.923) in December, so both topics are expected in each
      // month.
      const bool a = u(rng) < m / 13.0;
      for (int j = 0; j < 8; ++j) {
        // The product is cut to 0 to 19, and topic B adds 20 to reach 20 to 39, so the topics
        // share no word. A draw of 0.37 gives word 7 for A and word 27 for B.
        const int w = static_cast<int>(u(rng) * 20) + (a ? 0 : 20);
        corpus += (j ? " " : "") + std::to_string(w);
      }
      corpus += "\n";
      char date[32];
      std::snprintf(date, sizeof date, "2023-%02d-%02dT12:00:00Z", m, 1 + i % 28);
      dates += date;
      dates += "\n";
    }
  write_file(dir / "c.ids", corpus);
  write_file(dir / "dates", dates);
  RunResult t = run_cli({"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "2", "--iterations", "60",
                         "--seed", "3", "--quiet"},
                        dir);
  ASSERT_EQ(t.status, 0) << t.err;
  RunResult r = run_cli({"trends", "--model-dir", "m", "--corpus", "c.ids", "--groups", "dates", "--bin",
                         "month", "--format", "json"},
                        dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["bin"], "month");
  ASSERT_EQ(j["groups"].size(), 12u);
  // The topic of A's words: the one of the higher share in December.
  const int a = j["groups"][11]["share"][0].get<double>() > 0.5 ? 0 : 1;
  for (int m = 1; m <= 12; ++m) {
    // Groups are expected in date order, so entry m - 1 is month m. The choice of topic a above
    // relies on the same order: entry 11 must be December.
    const auto& g = j["groups"][m - 1];
    char name[16];
    std::snprintf(name, sizeof name, "2023-%02d", m);
    EXPECT_EQ(g["group"], name);
    EXPECT_EQ(g["docs"], 150);
    // 150 documents a month: the binomial spread of the drawn share is at
    // most 0.041; the inferred share adds a little.
    EXPECT_NEAR(g["share"][a].get<double>(), m / 13.0, 0.12) << name;
  }
}

class TrendsTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // Line 2 is empty (no word): not counted.
    write_file(dir / "c.ids", "0 1 2\n3 3 4\n\n0 0 1 1\n4 3 2\n1 2\n");
    write_file(dir / "labels", "blue\nred\nred\n blue\t\nred\ngreen\n");
    RunResult t = run_cli(
        {"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "3", "--seed", "1", "--quiet"}, dir);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a
    // model that was not trained.
    ASSERT_EQ(t.status, 0) << t.err;
  }
  RunResult trends(std::vector<std::string> more) {
    std::vector<std::string> args = {"trends", "--model-dir", "m", "--corpus", "c.ids"};
    args.insert(args.end(), more.begin(), more.end());
    return run_cli(args, dir);
  }
  TempDir dir;
};

TEST_F(TrendsTable, IsInfersRowsSummedPerGroupInEveryFormat) {
  RunResult inf = run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "--output", "-"}, dir);
  ASSERT_EQ(inf.status, 0) << inf.err;
  std::vector<std::vector<double>> rows;
  std::istringstream in(inf.out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    rows.emplace_back();
    // Reads numbers until the line ends. A row's index serves as the document's number below,
    // which holds only because the empty document gets a row too: 6 rows, not 5.
    for (double v; ls >> v;) rows.back().push_back(v);
  }
  ASSERT_EQ(rows.size(), 6u);
  // Labels come in the order of their first appearance: red stands before green, which sorting
  // would reverse.
  const std::vector<std::string> order = {"blue", "red", "green"};
  const std::map<std::string, std::vector<int>> members = {
      {"blue", {0, 3}}, {"red", {1, 4}}, {"green", {5}}};
  RunResult j = trends({"--groups", "labels", "--format", "json"});
  ASSERT_EQ(j.status, 0) << j.err;
  const nlohmann::json data = nlohmann::json::parse(j.out);
  EXPECT_EQ(data["bin"], "label");
  EXPECT_EQ(data["time"], false);
  EXPECT_EQ(data["skipped"], 1);
  ASSERT_EQ(data["groups"].size(), 3u);
  for (size_t g = 0; g < 3; ++g) {
    const auto& got = data["groups"][g];
    EXPECT_EQ(got["group"], order[g]);
    const std::vector<int>& docs = members.at(order[g]);
    EXPECT_EQ(got["docs"], docs.size());
    double total = 0;
    std::vector<double> sum(3, 0.0);
    for (int d : docs)
      for (int k = 0; k < 3; ++k) {
        // A group's share is the topic's sum over the sum of all entries of its rows, so the
        // shares add up to 1. Blue takes rows 0 and 3: if a topic had 0.2 and 0.6 there and the
        // total were 2, its share would be 0.4.
        sum[k] += rows[d][k];
        total += rows[d][k];
      }
    // infer writes 6 significant digits.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got["share"][k].get<double>(), sum[k] / total, 1e-5) << g << k;
  }
  RunResult tsv = trends({"--groups", "labels", "--format", "tsv"});
  ASSERT_EQ(tsv.status, 0) << tsv.err;
  std::istringstream ts(tsv.out);
  std::string line;
  std::getline(ts, line);
  EXPECT_EQ(line, "group\tdocs\t0\t1\t2");
  for (size_t g = 0; g < 3; ++g) {
    ASSERT_TRUE(std::getline(ts, line));
    std::istringstream ls(line);
    std::string name;
    long long docs;
    ls >> name >> docs;
    EXPECT_EQ(name, order[g]);
    EXPECT_EQ(docs, data["groups"][g]["docs"]);
    for (int k = 0; k < 3; ++k) {
      double v;
      ls >> v;
      EXPECT_NEAR(v, data["groups"][g]["share"][k].get<double>(), 1e-6);
    }
  }
  EXPECT_FALSE(std::getline(ts, line));
  RunResult text = trends({"--groups", "labels"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(lines_of(text.out), 2u + 3u + 1u) << text.out;
  EXPECT_NE(text.out.find("\nblue      2"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("documents not counted (no word of the model): 1"), std::string::npos);
}

struct ErrorCase {
  const char* name;
  const char* groups;  // the groups file's text; null: none written
  std::vector<std::string> args;
  int status;
  std::string message;
  size_t lines = 1;  // 2: a parse error of the command line and the advice of --help
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// TrendsTable already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TrendsError : public TrendsTable, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(TrendsError, OneLineAndTheStatus) {
  // A case with null groups names another source instead: the fixture's labels, a file that is not
  // there, or standard input.
  if (GetParam().groups) write_file(dir / "g", GetParam().groups);
  std::vector<std::string> args = {"trends", "--model-dir", "m"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  RunResult r = run_cli(args, dir);
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_EQ(lines_of(r.err), GetParam().lines) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrendsError,
    ::testing::Values(
        ErrorCase{"fewer_groups",
                  "a\nb\nc\n",
                  {"--corpus", "c.ids", "--groups", "g"},
                  1,
                  "c.ids:4: this document has no group: g has only 3 lines"},
        ErrorCase{"more_groups",
                  "a\nb\nc\nd\ne\nf\ng\n",
                  {"--corpus", "c.ids", "--groups", "g"},
                  1,
                  "g:7: this group has no document: c.ids has only 6 lines"},
        ErrorCase{"bad_date",
                  "2024-01-01\n2024-01-02\n2024-01-32\n2024-01-03\nx\ny\n",
                  {"--corpus", "c.ids", "--groups", "g"},
                  1,
                  "g:3: \"2024-01-32\" is not a date"},
        ErrorCase{"labels_with_a_bin",
                  "a\nb\nc\nd\ne\nf\n",
                  {"--corpus", "c.ids", "--groups", "g", "--bin", "month"},
                  1,
                  "g:1: \"a\" is not a date (YYYY-MM-DD, or a time stamp such as 2024-03-05T14:30:00Z): "
                  "--bin month needs dates"},
        ErrorCase{"empty_value",
                  "a\nb\n\nd\ne\nf\n",
                  {"--corpus", "c.ids", "--groups", "g"},
                  1,
                  "g:3: the group value is empty"},
        ErrorCase{"missing_groups", nullptr, {"--corpus", "c.ids", "--groups", "none"}, 1, "none"},
        ErrorCase{"unknown_bin",
                  nullptr,
                  {"--corpus", "c.ids", "--groups", "labels", "--bin", "fortnight"},
                  2,
                  "--bin: fortnight not in {auto,day,week,month,year}",
                  2},
        ErrorCase{"both_from_stdin",
                  nullptr,
                  {"--groups", "-", "--corpus", "-"},
                  2,
                  "--corpus and --groups cannot both be standard input"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
