// btm-cli topics --docs, through the built program, on a model whose values
// the test writes, so that every document's p(z|d) is known by hand.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace testing_support;

namespace {

RunResult cli(std::vector<std::string> args, const TempDir& dir) {
  args.insert(args.begin(), cli_exe());
  return run_program(args, dir.path());
}

// K = 2, W = 4 (apple banana cherry date); p(z) = 0.4 0.6, so topic 1 is
// listed first. Under sum_b, a one-word document w has p(z|d) ∝ p(z)·p(w|z)
// and a two-word one (a single pair) ∝ p(z)·p(a|z)·p(b|z):
//
//   line  ids   p(0|d)   p(1|d)
//     0   1     0.5      0.5
//     1   0     0.7273   0.2727
//     2   (empty: not finite, never listed)
//     3   3 3   0.04     0.96
//     4   0 0   0.9143   0.0857
//     5   2     0.3077   0.6923
//     6   0     0.7273   0.2727   (equal to line 1)
//     7   3     0.1429   0.8571
//
// Under sub_w, line 4 is the mean of its words' posteriors: 0.7273 0.2727,
// equal to lines 1 and 6.
class TopicDocs : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "v", "0\tapple\t4\n1\tbanana\t3\n2\tcherry\t2\n3\tdate\t1\n");
    write_file(dir / "c.ids", "1\n0\n\n3 3\n0 0\n2\n0\n3\n");
    // Each text names its line, so that a text shown for the wrong document
    // shows.
    write_file(dir / "raw.txt",
               "line 0 banana\n"
               "line 1 apple\n"
               "line 2\n"
               "line 3\tdate date\n"
               "line 4 " +
                   long_tail() +
                   "\n"
                   "line 5 cherry\n"
                   "line 6 apple again\n"
                   "line 7 date \xFF\n");  // a byte that is not UTF-8
    RunResult r = cli({"train", "--corpus", "c.ids", "--vocab", "v", "--model-dir", "m", "-k", "2",
                       "--seed", "1", "--quiet"},
                      dir);
    ASSERT_EQ(r.status, 0) << r.err;
    write_model_file(dir / "m", "k2.pz", "0.4 0.6 ");
    write_model_file(dir / "m", "k2.pw_z", "0.4 0.3 0.2 0.1 \n0.1 0.2 0.3 0.4 \n");
  }
  // 20 × "apple ": the text of line 4 runs past 100 characters.
  static std::string long_tail() {
    std::string s;
    for (int i = 0; i < 20; ++i) s += "apple ";
    return s + "end";
  }
  // With --docs and no --mode, under sum_b: the table above is of sum_b.
  RunResult topics(std::vector<std::string> more) {
    std::vector<std::string> args = {"topics", "--model-dir", "m", "--top", "2"};
    args.insert(args.end(), more.begin(), more.end());
    const bool docs = std::find(more.begin(), more.end(), "--docs") != more.end();
    if (docs && std::find(more.begin(), more.end(), "--mode") == more.end())
      args.insert(args.end(), {"--mode", "sum_b"});
    return cli(args, dir);
  }
  TempDir dir;
};

TEST_F(TopicDocs, TextListsTheTopDocumentsUnderEachTopicWithTheirRawText) {
  RunResult r = topics({"--docs", "3", "--corpus", "c.ids", "--texts", "raw.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Line 4's text cut to 100 characters: 97 of it, then "...".
  const std::string cut = ("line 4 " + long_tail()).substr(0, 97) + "...";
  EXPECT_TRUE(same_text(r.out,
                        "topic    p(z)  words\n"
                        "    1  0.6000  date 0.4000   cherry 0.3000\n"
                        "       doc 3  0.9600  line 3\\x09date date\n"
                        "       doc 7  0.8571  line 7 date \\xFF\n"
                        "       doc 5  0.6923  line 5 cherry\n"
                        "    0  0.4000  apple 0.4000  banana 0.3000\n"
                        "       doc 4  0.9143  " +
                            cut +
                            "\n"
                            "       doc 1  0.7273  line 1 apple\n"
                            "       doc 6  0.7273  line 6 apple again\n"));
}

TEST_F(TopicDocs, IdsWithoutTextsAndEqualValuesByLowerLine) {
  // Two documents per topic: of the equal lines 1 and 6, line 1 stays.
  RunResult r = topics({"--docs", "2", "--corpus", "c.ids"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(same_text(r.out,
                        "topic    p(z)  words\n"
                        "    1  0.6000  date 0.4000   cherry 0.3000\n"
                        "       doc 3  0.9600  3 3\n"
                        "       doc 7  0.8571  3\n"
                        "    0  0.4000  apple 0.4000  banana 0.3000\n"
                        "       doc 4  0.9143  0 0\n"
                        "       doc 1  0.7273  0\n"));
  // The same from standard input.
  RunResult in = run_program({cli_exe(), "topics", "--model-dir", "m", "--top", "2", "--docs", "2",
                              "--corpus", "-", "--mode", "sum_b"},
                             dir.path(), read_file(dir / "c.ids"));
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(in.out, r.out);
  // --mode reaches the inference: under sub_w line 4 ties with 1 and 6.
  RunResult sub = topics({"--docs", "3", "--corpus", "c.ids", "--mode", "sub_w", "--format", "json"});
  ASSERT_EQ(sub.status, 0) << sub.err;
  const auto j = nlohmann::json::parse(sub.out);
  std::vector<long long> order;
  for (const auto& d : j["topics"][1]["docs"]) order.push_back(d["doc"]);
  EXPECT_EQ(order, (std::vector<long long>{1, 4, 6})) << sub.out;
  // sub_w is the default.
  RunResult plain = cli({"topics", "--model-dir", "m", "--top", "2", "--docs", "3", "--corpus", "c.ids",
                         "--format", "json"},
                        dir);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, sub.out);
}

TEST_F(TopicDocs, TsvOneLinePerDocumentWithTabsEscaped) {
  RunResult t = topics({"--docs", "2", "--corpus", "c.ids", "--texts", "raw.txt", "--format", "tsv"});
  ASSERT_EQ(t.status, 0) << t.err;
  // No cut in TSV: the whole of line 4.
  EXPECT_TRUE(same_text(t.out,
                        "topic\tp_z\trank\tdoc\tp_z_d\ttext\n"
                        "1\t0.6\t1\t3\t0.96\tline 3\\tdate date\n"
                        "1\t0.6\t2\t7\t0.857143\tline 7 date \xFF\n"
                        "0\t0.4\t1\t4\t0.914286\tline 4 " +
                            long_tail() +
                            "\n"
                            "0\t0.4\t2\t1\t0.727273\tline 1 apple\n"));
  RunResult ids = topics({"--docs", "1", "--corpus", "c.ids", "--format", "tsv"});
  ASSERT_EQ(ids.status, 0) << ids.err;
  EXPECT_EQ(ids.out,
            "topic\tp_z\trank\tdoc\tp_z_d\tids\n1\t0.6\t1\t3\t0.96\t3 3\n0\t0.4\t1\t4\t0.914286\t0 0\n");
}

// More documents asked for than there are: every non-empty line, in order,
// never the empty line 2; with --texts each text is its own line's.
TEST_F(TopicDocs, JsonListsEveryFiniteDocumentInOrder) {
  struct Expected {
    long long doc;
    double p;
  };
  const std::vector<Expected> topic1 = {{3, 0.96},     {7, 6.0 / 7},  {5, 9.0 / 13}, {0, 0.5},
                                        {1, 3.0 / 11}, {6, 3.0 / 11}, {4, 3.0 / 35}};
  const std::vector<Expected> topic0 = {{4, 32.0 / 35}, {1, 8.0 / 11}, {6, 8.0 / 11}, {0, 0.5},
                                        {5, 4.0 / 13},  {7, 1.0 / 7},  {3, 0.04}};
  for (bool texts : {false, true}) {
    std::vector<std::string> args = {"--docs", "10", "--corpus", "c.ids", "--format", "json"};
    if (texts) args.insert(args.end(), {"--texts", "raw.txt"});
    RunResult r = topics(args);
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["topics"].size(), 2u);
    EXPECT_EQ(j["topics"][0]["topic"], 1);
    EXPECT_EQ(j["topics"][0]["words"][0]["word"], "date");
    for (int t = 0; t < 2; ++t) {
      const auto& docs = j["topics"][t]["docs"];
      const auto& want = t == 0 ? topic1 : topic0;
      ASSERT_EQ(docs.size(), want.size()) << docs.dump();
      for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(docs[i]["doc"], want[i].doc) << "topic row " << t << ", rank " << i + 1;
        EXPECT_NEAR(docs[i]["p"].get<double>(), want[i].p, 1e-12);
        if (texts) {
          EXPECT_EQ(docs[i]["text"].get<std::string>().rfind("line " + std::to_string(want[i].doc), 0), 0u)
              << docs[i]["text"];
          EXPECT_FALSE(docs[i].contains("ids"));
        } else {
          EXPECT_FALSE(docs[i].contains("text"));
        }
      }
    }
    if (!texts) {
      EXPECT_EQ(j["topics"][0]["docs"][0]["ids"], nlohmann::json::parse("[3, 3]"));
      EXPECT_EQ(j["topics"][1]["docs"][3]["ids"], nlohmann::json::parse("[1]"));
    } else {
      EXPECT_EQ(j["topics"][0]["docs"][0]["text"], "line 3\tdate date");
      // JSON holds UTF-8 only: the stray byte is U+FFFD.
      EXPECT_EQ(j["topics"][0]["docs"][1]["text"], "line 7 date \xEF\xBF\xBD");
    }
  }
  // Without --docs the JSON has no "docs".
  RunResult plain = topics({"--format", "json"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_FALSE(nlohmann::json::parse(plain.out)["topics"][0].contains("docs"));
}

// Documents of fewer than --min-words known words (default 3) rank after
// all longer ones. On this corpus the one-word line 0 would top topic 1 by
// p(z|d) alone, and the one-word line 5 come second in topic 0:
//
//   line  ids       words  p(0|d)  p(1|d)
//     0   3           1    0.1429  0.8571
//     1   3 1 0       3    0.4750  0.5250
//     2   0 3 1 0     4    0.6183  0.3817
//     3   2           1    0.3077  0.6923
//     4   (empty: never listed)
//     5   0           1    0.7273  0.2727
//     6   1 2 3       3    0.2107  0.7893
//     7   0 0 1 2     4    0.7467  0.2533
//
// The report lists the same documents in the same order.
TEST_F(TopicDocs, ShortDocumentsRankAfterAllLongerOnes) {
  write_file(dir / "len.ids", "3\n3 1 0\n0 3 1 0\n2\n\n0\n1 2 3\n0 0 1 2\n");
  write_file(dir / "len.txt", "l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\n");
  struct Case {
    std::vector<std::string> min_words;  // the option, none for the default
    std::vector<long long> topic1, topic0;
  } cases[] = {
      {{"--min-words", "1"}, {0, 6, 3, 1, 2, 5, 7}, {7, 5, 2, 1, 3, 6, 0}},
      {{}, {6, 1, 2, 7, 0, 3, 5}, {7, 2, 1, 6, 5, 3, 0}},
      {{"--min-words", "3"}, {6, 1, 2, 7, 0, 3, 5}, {7, 2, 1, 6, 5, 3, 0}},
      {{"--min-words", "4"}, {2, 7, 0, 6, 3, 1, 5}, {7, 2, 5, 1, 3, 6, 0}},
  };
  for (const Case& c : cases) {
    const std::string name = c.min_words.empty() ? "default" : c.min_words[1];
    std::vector<std::string> args = {"--docs", "10", "--corpus", "len.ids", "--format", "json"};
    args.insert(args.end(), c.min_words.begin(), c.min_words.end());
    RunResult r = topics(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    std::vector<long long> got1, got0;
    for (const auto& d : j["topics"][0]["docs"]) got1.push_back(d["doc"]);
    for (const auto& d : j["topics"][1]["docs"]) got0.push_back(d["doc"]);
    EXPECT_EQ(got1, c.topic1) << "min words " << name;
    EXPECT_EQ(got0, c.topic0) << "min words " << name;
    // The value listed stays p(z|d): line 0's in topic 1.
    for (const auto& d : j["topics"][0]["docs"]) {
      if (d["doc"] == 0) {
        EXPECT_NEAR(d["p"].get<double>(), 6.0 / 7, 1e-12);
      }
    }

    std::vector<std::string> rep = {"report",  "--model-dir", "m",       "--output", "r.html", "--corpus",
                                    "len.ids", "--texts",     "len.txt", "--docs",   "3"};
    rep.insert(rep.end(), c.min_words.begin(), c.min_words.end());
    RunResult rr = cli(rep, dir);
    ASSERT_EQ(rr.status, 0) << rr.err;
    const std::string page = read_file(dir / "r.html");
    const std::string open = "<script type=\"application/json\" id=\"report-data\">";
    const size_t begin = page.find(open) + open.size();
    const auto data = nlohmann::json::parse(page.substr(begin, page.find("</script>", begin) - begin));
    std::vector<long long> page1, listed1;
    for (const auto& d : data["topics"][0]["docs"]) page1.push_back(d["doc"]);
    // The report infers in the default mode, as topics does without --mode.
    std::vector<std::string> plain = {"topics", "--model-dir", "m", "--top", "2"};
    plain.insert(plain.end(), args.begin(), args.end());
    RunResult p = cli(plain, dir);
    ASSERT_EQ(p.status, 0) << p.err;
    const auto listed = nlohmann::json::parse(p.out);
    for (const auto& d : listed["topics"][0]["docs"]) listed1.push_back(d["doc"]);
    listed1.resize(3);
    EXPECT_EQ(page1, listed1) << "min words " << name;
  }
  RunResult without_docs = topics({"--min-words", "2"});
  EXPECT_EQ(without_docs.status, 2);
  EXPECT_NE(without_docs.err.find("--min-words needs --docs N"), std::string::npos) << without_docs.err;
  RunResult zero = topics({"--docs", "2", "--corpus", "len.ids", "--min-words", "0"});
  EXPECT_EQ(zero.status, 2);
  EXPECT_NE(zero.err.find("--min-words"), std::string::npos) << zero.err;
}

TEST_F(TopicDocs, DataErrorsNameTheFiles) {
  write_file(dir / "short.txt", "line 0\nline 1\n");
  write_file(dir / "long.txt", "0\n1\n2\n3\n4\n5\n6\n7\n8\n");
  write_file(dir / "bad.ids", "0 1\n2 4\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--corpus", "c.ids", "--texts", "short.txt"},
       "btm-cli topics: short.txt has 2 lines, c.ids 8: line i of --texts must be the raw text of "
       "line i of --corpus\n"},
      {{"--corpus", "c.ids", "--texts", "long.txt"},
       "btm-cli topics: long.txt has 9 lines, c.ids 8: line i of --texts must be the raw text of "
       "line i of --corpus\n"},
      {{"--corpus", "bad.ids"},
       "btm-cli topics: bad.ids:2:3: word id 4 is outside the vocabulary: ids lie in 0..3 (from "
       "m/model.json)\n"},
      {{"--corpus", "none.ids"}, "none.ids"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--docs", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = topics(args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.out, "");
    if (c.message.back() == '\n') EXPECT_EQ(r.err, c.message);
    else EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// Raw text is read through the model's vocabulary as index --vocab reads
// it, and the listed documents show as its lines: the same listing as from
// the ids of that text with --texts.
TEST_F(TopicDocs, RawTextGivesTheListingOfItsIds) {
  RunResult index = cli({"index", "--input", "raw.txt", "--corpus", "raw.ids", "--vocab", "v", "-q"}, dir);
  ASSERT_EQ(index.status, 0) << index.err;
  for (const char* format : {"text", "json"}) {
    RunResult from_ids = topics({"--docs", "3", "--corpus", "raw.ids", "--texts", "raw.txt", "--format",
                                 format});
    RunResult from_text = topics({"--docs", "3", "--input", "raw.txt", "--format", format});
    ASSERT_EQ(from_ids.status, 0) << from_ids.err;
    ASSERT_EQ(from_text.status, 0) << from_text.err;
    EXPECT_EQ(from_text.out, from_ids.out) << format;
  }
  RunResult both = topics({"--docs", "3", "--input", "raw.txt", "--corpus", "raw.ids"});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("--corpus excludes --input"), std::string::npos) << both.err;
}

TEST_F(TopicDocs, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--corpus", "c.ids"}, "--corpus needs --docs N"},
      {{"--docs", "2"}, "--docs needs --corpus FILE or --input FILE, the documents to rank"},
      {{"--texts", "raw.txt"}, "--texts needs --docs N and --corpus FILE"},
      {{"--docs", "2", "--texts", "raw.txt"}, "--texts needs --docs N and --corpus FILE"},
      {{"--corpus", "c.ids", "--texts", "raw.txt"}, "--texts needs --docs N and --corpus FILE"},
      {{"--mode", "sub_w"}, "--mode needs --docs N"},
      {{"--docs", "2", "--corpus", "c.ids", "--mode", "sum"}, "--mode: sum not in {sum_b,sub_w,mix,em}"},
      {{"--docs", "0", "--corpus", "c.ids"}, "--docs"},
  };
  for (const Case& c : cases) {
    RunResult r = topics(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
