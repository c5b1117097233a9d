// btm-cli report through the built program: the data that the page holds
// (checked against topics, evaluate and worked values), the escaping of
// raw text inside the page, the curve of btm-cli tune it draws, the
// atomic write, its errors, and the size of
// the page for a model of btm's fixed shape (K 50, W 10195).
#include <dirent.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "cli/topic_table.h"
#include "tests/test_support.h"

using namespace testing_support;

namespace {

const char kDataOpen[] = "<script type=\"application/json\" id=\"report-data\">";

RunResult cli(std::vector<std::string> args, const TempDir& dir,
              const std::function<void()>& before_exec = {}) {
  args.insert(args.begin(), cli_exe());
  return run_program(args, dir.path(), "", before_exec);
}

// The JSON object embedded in the page.
nlohmann::json page_data(const std::string& page) {
  const size_t open = page.find(kDataOpen);
  EXPECT_NE(open, std::string::npos);
  const size_t begin = open + sizeof kDataOpen - 1;
  const size_t end = page.find("</script>", begin);
  EXPECT_NE(end, std::string::npos);
  return nlohmann::json::parse(page.substr(begin, end - begin));
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The files in `dir` whose names start with `prefix`.
std::vector<std::string> entries(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0) out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

// K = 2, W = 4 (apple banana cherry date) with p(z) = 0.4 0.6 and rows
//   topic 0: 0.4 0.3 0.2 0.1     topic 1: 0.1 0.2 0.3 0.4
// so that p(w) = sum_k p(z=k) p(w|z=k) is 0.22 0.24 0.26 0.28 and the two
// rows' JSD (m uniform) is 0.10644013528622318 nats: on the map they lie at
// x = +-sqrt(JSD)/2 = +-0.16312582205633722, y = 0, topic 0 (the lower
// index of two equal magnitudes) on the positive side.
class Report : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "v", "0\tapple\t4\n1\tbanana\t3\n2\tcherry\t2\n3\tdate\t1\n");
    write_file(dir / "c.ids", "1\n0\n\n3 3\n0 0\n2 1\n0\n3 2\n");
    // Each text names its line; line 3 tries to close the data's script
    // element and open a comment, line 7 holds a byte that is not UTF-8.
    write_file(dir / "raw.txt",
               "line 0 banana\n"
               "line 1 apple\n"
               "line 2\n"
               "line 3 date</script><script>alert(1)</script> <!-- date\n"
               "line 4 apple & <b>apple</b>\n"
               "line 5 cherry banana\n"
               "line 6 apple again\n"
               "line 7 date cherry \xFF\n");
    RunResult r = cli({"train", "--corpus", "c.ids", "--vocab", "v", "--model-dir", "m", "-k", "2",
                       "--seed", "1", "--quiet"},
                      dir);
    ASSERT_EQ(r.status, 0) << r.err;
    write_model_file(dir / "m", "k2.pz", "0.4 0.6 ");
    write_model_file(dir / "m", "k2.pw_z", "0.4 0.3 0.2 0.1 \n0.1 0.2 0.3 0.4 \n");
    // Files that --tune refuses: tune's text table, and an object of no K.
    write_file(dir / "table.txt",
               "topics  heldout_perplexity      npmi  diversity   seconds\n"
               "     2             12.4100    0.1000     0.9000      0.10\npick: K=2\n");
    write_file(dir / "none.json", "{\"rows\": [], \"pick\": 2, \"reason\": \"K=2\"}\n");
  }
  RunResult report(std::vector<std::string> more) {
    std::vector<std::string> args = {"report", "--model-dir", "m", "--output", "r.html"};
    args.insert(args.end(), more.begin(), more.end());
    return cli(args, dir);
  }
  TempDir dir;
};

TEST_F(Report, HoldsEachTopicsTopWordsAsTopicsShowsThemWithPwAndTheMap) {
  RunResult r = report({"--top", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  const nlohmann::json data = page_data(read_file(dir / "r.html"));
  RunResult t = cli({"topics", "--model-dir", "m", "--top", "3", "--format", "json"}, dir);
  ASSERT_EQ(t.status, 0) << t.err;
  const nlohmann::json shown = nlohmann::json::parse(t.out)["topics"];
  ASSERT_EQ(data["K"], 2);
  ASSERT_EQ(data["W"], 4);
  ASSERT_EQ(data["topics"].size(), 2u);
  // Topics in the order of topics (by p(z)), each with its own words.
  for (size_t i = 0; i < 2; ++i) {
    const auto& got = data["topics"][i];
    const auto& want = shown[i];
    EXPECT_EQ(got["topic"], want["topic"]) << i;
    EXPECT_EQ(got["p_z"], want["p_z"]) << i;
    ASSERT_EQ(got["words"].size(), 3u);
    for (size_t j = 0; j < 3; ++j) {
      EXPECT_EQ(data["words"][got["words"][j].get<size_t>()], want["words"][j]["word"]) << i << j;
      EXPECT_EQ(got["p"][j], want["words"][j]["p"]) << i << j;
    }
    EXPECT_FALSE(got.contains("npmi"));
    EXPECT_FALSE(got.contains("docs"));
  }
  EXPECT_EQ(data["topics"][0]["topic"], 1);
  // p(w) of each word held: all four are among the top 3 of one topic.
  const std::map<std::string, double> pw = {
      {"apple", 0.22}, {"banana", 0.24}, {"cherry", 0.26}, {"date", 0.28}};
  ASSERT_EQ(data["words"].size(), 4u);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(data["p_w"][i].get<double>(), pw.at(data["words"][i]), 1e-12) << data["words"][i];
  // The map.
  const auto& t1 = data["topics"][0];
  const auto& t0 = data["topics"][1];
  EXPECT_NEAR(t0["x"].get<double>(), 0.16312582205633722, 1e-9);
  EXPECT_NEAR(t1["x"].get<double>(), -0.16312582205633722, 1e-9);
  EXPECT_NEAR(t0["y"].get<double>(), 0.0, 1e-12);
  EXPECT_NEAR(t1["y"].get<double>(), 0.0, 1e-12);
  EXPECT_EQ(data["top"], 3);
  EXPECT_EQ(data["coherence_top"], nullptr);
  EXPECT_EQ(data["docs_per_topic"], nullptr);
  EXPECT_EQ(data["trends"], nullptr);
}

// The words held for relevance: each topic's top --top words, then those
// of p(w|z) >= 1/W = 0.25 only. And the overview's words by saliency:
//   p(z|w) = p(z) p(w|z) / p(w): apple (0.4*0.4, 0.6*0.1) / 0.22, ...
//   saliency = p(w) sum_k p(z=k|w) log(p(z=k|w) / p(z=k))
// worked out: apple 0.038183, date 0.023862, banana 0.006573, cherry 0.002484.
TEST_F(Report, HoldsTheWordsOfTheCutAndTheMostSalientWords) {
  RunResult r = report({"--top", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json data = page_data(read_file(dir / "r.html"));
  EXPECT_EQ(data["cut"]["min_p"], 0.25);
  auto words_of = [&](const nlohmann::json& t) {
    std::vector<std::string> out;
    for (const auto& w : t["words"]) out.push_back(data["words"][w.get<size_t>()]);
    return out;
  };
  // Topic 1 (first by p(z)): date 0.4, cherry 0.3; banana 0.2 is below 1/W.
  EXPECT_EQ(words_of(data["topics"][0]), (std::vector<std::string>{"date", "cherry"}));
  EXPECT_EQ(words_of(data["topics"][1]), (std::vector<std::string>{"apple", "banana"}));
  // --top 1 salient word: apple.
  ASSERT_EQ(data["salient"].size(), 1u);
  const auto& s = data["salient"][0];
  EXPECT_EQ(data["words"][s["w"].get<size_t>()], "apple");
  const double pw = 0.22, q0 = 0.16 / pw, q1 = 0.06 / pw;
  EXPECT_NEAR(s["s"].get<double>(), pw * (q0 * std::log(q0 / 0.4) + q1 * std::log(q1 / 0.6)), 1e-7);
  // Its topics by p(z|w), by topic id.
  ASSERT_EQ(s["z"].size(), 2u);
  EXPECT_EQ(s["z"][0][0], 0);
  EXPECT_NEAR(s["z"][0][1].get<double>(), q0, 1e-6);
  EXPECT_EQ(s["z"][1][0], 1);
  EXPECT_NEAR(s["z"][1][1].get<double>(), q1, 1e-6);
  // The order of all four.
  RunResult all = report({"--top", "4"});
  ASSERT_EQ(all.status, 0) << all.err;
  const nlohmann::json d4 = page_data(read_file(dir / "r.html"));
  std::vector<std::string> order;
  for (const auto& x : d4["salient"]) order.push_back(d4["words"][x["w"].get<size_t>()]);
  EXPECT_EQ(order, (std::vector<std::string>{"apple", "date", "banana", "cherry"}));
}

// With --groups, the page holds btm-cli trends' table.
TEST_F(Report, HoldsTheTrendsOfItsGroupsAsTrendsWritesThem) {
  write_file(dir / "g",
             "2024-01-03\n2024-01-20\n2024-02-01\n2024-02-02\n2024-03-09\n2024-03-10\n"
             "2024-03-11\n2024-04-30\n");
  RunResult r = report({"--corpus", "c.ids", "--groups", "g", "--bin", "month"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json data = page_data(read_file(dir / "r.html"));
  RunResult t = cli({"trends", "--model-dir", "m", "--corpus", "c.ids", "--groups", "g", "--bin", "month",
                     "--format", "json"},
                    dir);
  ASSERT_EQ(t.status, 0) << t.err;
  const nlohmann::json want = nlohmann::json::parse(t.out);
  const nlohmann::json& got = data["trends"];
  EXPECT_EQ(got["time"], true);
  EXPECT_EQ(got["bin"], "month");
  EXPECT_EQ(got["skipped"], 1);  // line 3 is empty
  ASSERT_EQ(got["groups"].size(), want["groups"].size());
  EXPECT_EQ(got["groups"], (nlohmann::json{"2024-01", "2024-02", "2024-03", "2024-04"}));
  for (size_t g = 0; g < want["groups"].size(); ++g) {
    EXPECT_EQ(got["groups"][g], want["groups"][g]["group"]);
    EXPECT_EQ(got["docs"][g], want["groups"][g]["docs"]);
    for (int k = 0; k < 2; ++k)
      EXPECT_NEAR(got["share"][g][k].get<double>(), want["groups"][g]["share"][k].get<double>(), 1e-7);
  }
}

// With --tune, the page holds btm-cli tune's rows as tune wrote them (in
// its order, that of --topics), its pick and its reason.
TEST_F(Report, HoldsTheCurveOfTuneAsTuneWroteIt) {
  RunResult s = run_program({BTM_SYNTH_EXE, "--docs", "300", "--vocab", "60", "--topics", "3", "--seed",
                             "5", "--output", "syn.ids"},
                            dir.path());
  ASSERT_EQ(s.status, 0) << s.err;
  RunResult t = cli({"tune", "--corpus", "syn.ids", "--topics", "4,2,3", "--iterations", "30", "--seed",
                     "2", "--format", "json", "-o", "t.json", "-q"},
                    dir);
  ASSERT_EQ(t.status, 0) << t.err;
  RunResult r = report({"--tune", "t.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json want = nlohmann::json::parse(read_file(dir / "t.json"));
  const nlohmann::json got = page_data(read_file(dir / "r.html"))["tune"];
  ASSERT_EQ(got["points"].size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    for (const char* key : {"topics", "heldout_perplexity", "npmi", "diversity", "seconds"})
      EXPECT_EQ(got["points"][i][key], want["rows"][i][key]) << i << " " << key;
  EXPECT_EQ(got["points"][0]["topics"], 4);
  EXPECT_EQ(got["pick"], want["pick"]);
  EXPECT_EQ(got["reason"], want["reason"]);
  EXPECT_FALSE(got["reason"].get<std::string>().empty());
  // Without --tune, none.
  RunResult plain = report({});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(page_data(read_file(dir / "r.html"))["tune"], nullptr);
}

TEST_F(Report, CoherenceAsEvaluateAndTopDocumentsAsTopicsWithTheirTextEscaped) {
  RunResult r = report({"--corpus", "c.ids", "--texts", "raw.txt", "--docs", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_file(dir / "r.html");
  // The page's own two script elements are the only ones closed, and no
  // text opens a comment or an element.
  EXPECT_EQ(count(page, "</script>"), 2u);
  EXPECT_EQ(count(page, "<script"), 2u);
  EXPECT_EQ(page.find("<!--"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  const nlohmann::json data = page_data(page);

  RunResult e =
      cli({"evaluate", "--model-dir", "m", "--corpus", "c.ids", "--top", "10", "--format", "json"}, dir);
  ASSERT_EQ(e.status, 0) << e.err;
  const nlohmann::json ev = nlohmann::json::parse(e.out)["topics"];
  RunResult t = cli({"topics", "--model-dir", "m", "--docs", "3", "--corpus", "c.ids", "--texts", "raw.txt",
                     "--format", "json"},
                    dir);
  ASSERT_EQ(t.status, 0) << t.err;
  const nlohmann::json shown = nlohmann::json::parse(t.out)["topics"];
  const std::string raw = read_file(dir / "raw.txt");
  std::vector<std::string> lines;
  for (size_t at = 0, nl; (nl = raw.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(raw.substr(at, nl - at));
  EXPECT_EQ(data["coherence_top"], 4);  // all of W = 4
  EXPECT_EQ(data["docs_per_topic"], 3);
  for (size_t i = 0; i < 2; ++i) {
    const auto& got = data["topics"][i];
    ASSERT_EQ(got["topic"], ev[i]["topic"]);
    EXPECT_NEAR(got["npmi"].get<double>(), ev[i]["npmi"].get<double>(), 1e-12) << i;
    ASSERT_EQ(got["docs"].size(), 3u) << i;
    for (size_t j = 0; j < 3; ++j) {
      const auto& d = got["docs"][j];
      const auto& want = shown[i]["docs"][j];
      EXPECT_EQ(d["doc"], want["doc"]) << i << " " << j;
      EXPECT_EQ(d["p"], want["p"]) << i << " " << j;
      // Texts as the text table shows them (bytes that are not UTF-8 as
      // \xNN), cut at 300 characters.
      EXPECT_EQ(d["text"], btm_cli::cut_text(lines.at(d["doc"].get<size_t>()), 300)) << i << " " << j;
    }
  }
  // Topic 1's best document is line 3 (3 3), its text whole in the data.
  EXPECT_EQ(data["topics"][0]["docs"][0]["doc"], 3);
  EXPECT_EQ(data["topics"][0]["docs"][0]["text"],
            "line 3 date</script><script>alert(1)</script> <!-- date");
}

TEST_F(Report, WritesAtomicallyAndKeepsAnEarlierFileOnAnyError) {
  write_file(dir / "r.html", "earlier");
  write_file(dir / "bad.ids", "0 1\n2 x\n");
  RunResult bad = report({"--corpus", "bad.ids"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("bad.ids:2:"), std::string::npos) << bad.err;
  EXPECT_EQ(count(bad.err, "\n"), 1u) << bad.err;
  EXPECT_EQ(read_file(dir / "r.html"), "earlier");
  RunResult bad_tune = report({"--tune", "none.json"});
  EXPECT_EQ(bad_tune.status, 1);
  EXPECT_EQ(read_file(dir / "r.html"), "earlier");

  // A write that fails part way (a full disk): the earlier file stays, no
  // temporary is left beside it.
  RunResult full = cli({"report", "--model-dir", "m", "--output", "r.html"}, dir,
                       [] { limit_file_size(4096); });
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("r.html"), std::string::npos) << full.err;
  EXPECT_EQ(read_file(dir / "r.html"), "earlier");
  EXPECT_TRUE(entries(dir.path(), ".r.html").empty());

  RunResult ok = report({});
  ASSERT_EQ(ok.status, 0) << ok.err;
  const std::string page = read_file(dir / "r.html");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("</html>"), std::string::npos);
  EXPECT_TRUE(entries(dir.path(), ".r.html").empty());
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ReportError : public Report, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ReportError, OneLineAndTheStatus) {
  RunResult r = report(GetParam().args);
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_EQ(count(r.err, "\n"), 1u) << r.err;
  EXPECT_FALSE(file_exists(dir / "r.html"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportError,
    ::testing::Values(
        ErrorCase{"texts_without_corpus", {"--texts", "raw.txt"}, 2, "--texts needs --corpus"},
        ErrorCase{
            "corpus_twice_from_stdin", {"--corpus", "-", "--texts", "raw.txt"}, 2, "cannot be read twice"},
        ErrorCase{"output_is_the_corpus", {"--corpus", "r.html"}, 2, "--output"},
        ErrorCase{"texts_of_another_length", {"--corpus", "c.ids", "--texts", "v"}, 1, "has 4 lines"},
        ErrorCase{"id_outside_the_vocabulary", {"--corpus", "raw.txt"}, 1, "raw.txt:1:"},
        ErrorCase{"missing_corpus", {"--corpus", "missing.ids"}, 1, "missing.ids"},
        ErrorCase{"groups_without_corpus", {"--groups", "raw.txt"}, 2, "--groups needs --corpus"},
        ErrorCase{"bin_without_groups", {"--bin", "week"}, 2, "--bin needs --groups"},
        ErrorCase{"groups_of_another_length",
                  {"--corpus", "c.ids", "--groups", "v"},
                  1,
                  "c.ids:5: this document has no group: v has only 4 lines"},
        ErrorCase{"groups_not_dates",
                  {"--corpus", "c.ids", "--groups", "raw.txt", "--bin", "day"},
                  1,
                  "raw.txt:1: \"line 0 banana\" is not a date"},
        ErrorCase{"tune_not_json",
                  {"--tune", "table.txt"},
                  1,
                  "table.txt: not valid JSON (at byte 2): not the output of btm-cli tune --format json\n"},
        ErrorCase{
            "tune_of_no_k", {"--tune", "none.json"}, 1, "none.json: \"rows\" is empty: tune tried no K\n"},
        ErrorCase{"tune_missing", {"--tune", "missing.json"}, 1, "cannot open missing.json"},
        ErrorCase{"tune_is_the_output", {"--tune", "r.html"}, 2, "--output"}),
    [](const auto& info) { return std::string(info.param.name); });

// A model of btm's fixed shape, its words of realistic length and its top
// documents' texts long and multibyte: the page stays under 2 MB and holds
// only the words of each topic's cut: its top 30, and the more probable
// than 1/W of its 200 most probable.
TEST(ReportSize, UnderTwoMegabytesForFiftyTopicsOverTenThousandWords) {
  TempDir dir;
  std::string vocab;
  for (int w = 0; w < 10195; ++w)
    vocab += std::to_string(w) + "\tword" + std::to_string(w) + "_sample\t" + std::to_string(10195 - w) +
             "\n";
  write_file(dir / "v", vocab);
  RunResult s = run_program({BTM_SYNTH_EXE, "--docs", "3000", "--vocab", "10195", "--topics", "50",
                             "--seed", "5", "--output", "c.ids"},
                            dir.path());
  ASSERT_EQ(s.status, 0) << s.err;
  std::string texts;
  const std::string ids = read_file(dir / "c.ids");
  for (char c : ids)
    if (c == '\n') {
      for (int i = 0; i < 40; ++i) texts += "Grüße aus Köln, ";
      texts += "\n";
    }
  write_file(dir / "raw.txt", texts);
  RunResult t = cli({"train", "--corpus", "c.ids", "--vocab", "v", "--model-dir", "m", "-k", "50",
                     "--iterations", "3", "--seed", "2", "--quiet"},
                    dir);
  ASSERT_EQ(t.status, 0) << t.err;
  RunResult r = cli(
      {"report", "--model-dir", "m", "--output", "r.html", "--corpus", "c.ids", "--texts", "raw.txt"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_file(dir / "r.html");
  EXPECT_LT(page.size(), 2u * 1024 * 1024);
  const nlohmann::json data = page_data(page);
  ASSERT_EQ(data["topics"].size(), 50u);
  EXPECT_LE(data["words"].size(), 50u * 200);
  const double min_p = 1.0 / 10195;
  EXPECT_EQ(data["cut"]["min_p"], min_p);
  EXPECT_EQ(data["cut"]["max_words"], 200);
  for (const auto& topic : data["topics"]) {
    ASSERT_GE(topic["words"].size(), 30u);
    ASSERT_LE(topic["words"].size(), 200u);
    for (size_t i = 30; i < topic["words"].size(); ++i) EXPECT_GE(topic["p"][i].get<double>(), min_p);
    EXPECT_EQ(topic["docs"].size(), 10u);
    for (const auto& d : topic["docs"]) EXPECT_LE(d["text"].get<std::string>().size(), 2u * 300);
  }
}

}  // namespace
