// The share of each topic per group: the documents' p(z|d) rows summed per
// group and normalised (worked values), documents without a word of the
// model and groups without a counted document left out, and the table's
// text, TSV and JSON.
#include "report/trend_table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "kernel/topic_model.h"
#include "kernel/topic_posterior.h"

namespace {

// K = 2, W = 2: each word all but surely of one topic.
kernel::TopicModel two_topics() {
  kernel::TopicModel m;
  m.K = 2;
  m.W = 2;
  m.pz = {0.5, 0.5};
  m.pw_z = {0.999, 0.001, 0.001, 0.999};
  return m;
}

TEST(TrendTable, SharesAreEachGroupsRowsSummedAndNormalised) {
  const kernel::TopicModel m = two_topics();
  kernel::TopicPosterior posterior(m, kernel::InferMode::sum_b, 15);
  report::Groups groups;
  groups.names = {"a", "empty", "b"};
  groups.of_line = {0, 0, 2, 0, 2};
  report::TrendCounter counter(posterior, groups);
  const double r0[] = {0.9, 0.1}, r1[] = {0.5, 0.5}, r2[] = {0.2, 0.8};
  counter.add_row(0, r0, true);
  counter.add_row(1, r1, true);
  counter.add_row(2, r2, true);
  counter.add_row(3, r2, false);  // no word of the model: not counted
  // Ids at or above W alone: no word of the model either.
  const int unknown[] = {2, 7};
  counter.add(4, unknown, 2);
  const report::TrendTable t = counter.table();
  EXPECT_EQ(t.names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(t.docs, (std::vector<long long>{2, 1}));
  EXPECT_EQ(t.skipped, 2);
  ASSERT_EQ(t.share.size(), 4u);
  EXPECT_DOUBLE_EQ(t.share[0], 0.7);
  EXPECT_DOUBLE_EQ(t.share[1], 0.3);
  EXPECT_DOUBLE_EQ(t.share[2], 0.2);
  EXPECT_DOUBLE_EQ(t.share[3], 0.8);
}

TEST(TrendTable, TheDocumentsRowsAreTheModelsInference) {
  const kernel::TopicModel m = two_topics();
  kernel::TopicPosterior posterior(m, kernel::InferMode::sum_b, 15);
  report::Groups groups;
  groups.names = {"g"};
  groups.of_line = {0, 0};
  report::TrendCounter counter(posterior, groups);
  const int d0[] = {0, 0, 1}, d1[] = {1, 1, 1, 0};
  counter.add(0, d0, 3);
  counter.add(1, d1, 4);
  std::vector<double> p0(2), p1(2);
  posterior.infer(d0, 3, p0.data());
  posterior.infer(d1, 4, p1.data());
  const report::TrendTable t = counter.table();
  ASSERT_EQ(t.docs, (std::vector<long long>{2}));
  EXPECT_NEAR(t.share[0], (p0[0] + p1[0]) / 2, 1e-15);
  EXPECT_NEAR(t.share[1], (p0[1] + p1[1]) / 2, 1e-15);
  EXPECT_GT(t.share[0], 0.3);
  EXPECT_GT(t.share[1], 0.3);
}

TEST(TrendTable, WritesTextTsvAndJson) {
  report::TrendTable t;
  t.K = 2;
  t.time = true;
  t.bin = "month";
  t.names = {"2024-01", "2024-02"};
  t.docs = {12, 3};
  t.share = {0.25, 0.75, 0.5, 0.5};
  t.skipped = 1;
  std::ostringstream tsv, text;
  report::write_trend_tsv(t, tsv);
  EXPECT_EQ(tsv.str(), "group\tdocs\t0\t1\n2024-01\t12\t0.25\t0.75\n2024-02\t3\t0.5\t0.5\n");
  report::write_trend_text(t, text);
  EXPECT_EQ(text.str(),
            "share of each topic in the documents of each group, in percent (bin: month)\n"
            "group    docs      z0      z1\n"
            "2024-01    12   25.00   75.00\n"
            "2024-02     3   50.00   50.00\n"
            "documents not counted (no word of the model): 1\n");
  const nlohmann::json j = report::trend_json(t);
  EXPECT_EQ(j["bin"], "month");
  EXPECT_EQ(j["time"], true);
  EXPECT_EQ(j["topics"], 2);
  EXPECT_EQ(j["skipped"], 1);
  ASSERT_EQ(j["groups"].size(), 2u);
  EXPECT_EQ(j["groups"][1]["group"], "2024-02");
  EXPECT_EQ(j["groups"][1]["docs"], 3);
  EXPECT_EQ(j["groups"][0]["share"], (std::vector<double>{0.25, 0.75}));
}

}  // namespace
