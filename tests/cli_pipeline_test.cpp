// From raw text to topics with the built programs: sample texts on planted
// themes, index, train, topics, infer and evaluate. Each theme's words must
// come out together in a topic of their own.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace testing_support;

namespace {

// Takes args by value so that the program's path can go in front as the first argument without
// touching the caller's list. Running in dir lets the steps name their files relatively, such as
// text.txt.
RunResult run(const std::string& exe, std::vector<std::string> args, const TempDir& dir) {
  args.insert(args.begin(), exe);
  return run_program(args, dir.path());
}

// theme name -> its words, from btm-sample-text --list-themes.
std::map<std::string, std::set<std::string>> themes(const std::string& listing) {
  std::map<std::string, std::set<std::string>> out;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    // Splits "name<tab>w1 w2" at the first tab. In a line without one, find gives npos and npos +
    // 1 wraps to 0, so the whole line serves both as the name and as the words.
    std::string name = line.substr(0, line.find('\t'));
    std::istringstream words(line.substr(line.find('\t') + 1));
    // The entry is made by the first insert, so a theme listed without words gets none.
    for (std::string w; words >> w;) out[name].insert(w);
  }
  return out;
}

TEST(Pipeline, PlantedThemesComeOutAsTopics) {
  TempDir dir;
  ASSERT_EQ(run(sample_text_exe(), {"--docs", "400", "--themes", "4", "--seed", "1", "-o", "text.txt"}, dir)
                .status,
            0);
  RunResult list = run(sample_text_exe(), {"--list-themes"}, dir);
  ASSERT_EQ(list.status, 0);
  auto planted = themes(list.out);

  // Each step reads what the one before it left in dir: index turns text.txt into ids and vocab,
  // train needs both, and the later steps read model.
  RunResult index = run(cli_exe(),
                        {"index", "--input", "text.txt", "--corpus", "ids", "--vocab-out", "vocab"}, dir);
  ASSERT_EQ(index.status, 0) << index.err;
  // As many topics as planted themes, so that each theme can have one to itself.
  RunResult train = run(cli_exe(),
                        {"train", "--corpus", "ids", "--vocab", "vocab", "--model-dir", "model", "--topics",
                         "4", "--iterations", "50", "--seed", "1", "--threads", "1", "--quiet"},
                        dir);
  ASSERT_EQ(train.status, 0) << train.err;
  RunResult topics =
      run(cli_exe(),
          {"topics", "--model-dir", "model", "--vocab", "vocab", "--top", "6", "--format", "json"}, dir);
  ASSERT_EQ(topics.status, 0) << topics.err;

  // Every topic's top six words belong to one theme, a different one each.
  std::set<std::string> found;
  const nlohmann::json listed = nlohmann::json::parse(topics.out);
  for (const auto& t : listed["topics"]) {
    std::string first = t["words"][0]["word"];
    std::string theme;
    for (const auto& [name, words] : planted)
      if (words.count(first)) theme = name;
    // Must stop here on an unknown word: planted[theme] below would insert an empty set under the
    // empty name.
    ASSERT_FALSE(theme.empty()) << first;
    for (const auto& w : t["words"])
      EXPECT_TRUE(planted[theme].count(w["word"].get<std::string>()))
          << w["word"] << " in the topic of " << theme;
    found.insert(theme);
  }
  // The set merges repeats: if two of four topics showed the same theme, it would hold 3.
  EXPECT_EQ(found.size(), 4u);

  RunResult infer = run(cli_exe(), {"infer", "--model-dir", "model", "--corpus", "ids"}, dir);
  ASSERT_EQ(infer.status, 0) << infer.err;
  // The 4 in the file name is the K given to train; infer writes one line per document, 400 as
  // generated.
  std::string pz_d = read_file(dir / "model/k4.pz_d");
  EXPECT_EQ(std::count(pz_d.begin(), pz_d.end(), '\n'), 400);

  RunResult eval = run(cli_exe(),
                       {"evaluate", "--model-dir", "model", "--corpus", "ids", "--format", "json"}, dir);
  ASSERT_EQ(eval.status, 0) << eval.err;
  auto e = nlohmann::json::parse(eval.out);
  EXPECT_GT(e["mean_npmi"].get<double>(), 0.2);  // planted words co-occur
  EXPECT_EQ(e["diversity"].get<double>(), 1.0);  // themes share no word
}

TEST(Pipeline, SampleTextIsDeterministic) {
  TempDir dir;
  // Without -o the text comes on standard output, where the runs are compared.
  RunResult a = run(sample_text_exe(), {"--docs", "20", "--seed", "9"}, dir);
  RunResult b = run(sample_text_exe(), {"--docs", "20", "--seed", "9"}, dir);
  RunResult c = run(sample_text_exe(), {"--docs", "20", "--seed", "10"}, dir);
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(a.out, b.out);
  // Guards against a seed that is ignored, which the equality above would not notice.
  EXPECT_NE(a.out, c.out);
  EXPECT_EQ(std::count(a.out.begin(), a.out.end(), '\n'), 20);
}

}  // namespace
