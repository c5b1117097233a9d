// Reading the curve of btm-cli tune that a report draws: a good file's rows
// in tune's order with null as NaN, and the faults of a file, each refused
// with the one message that names the file and what is wrong in it.
#include "report/tune_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/test_support.h"

namespace {

// Rows in the order tune tried them (not by K), one without an NPMI.
const char kGood[] = R"({"corpus": "c.ids", "seed": 7, "heldout_share": 0.1,
  "rows": [
    {"topics": 20, "heldout_perplexity": 410.5, "npmi": 0.125, "diversity": 0.8, "seconds": 1.5},
    {"topics": 5, "heldout_perplexity": 530.25, "npmi": null, "diversity": 1.0, "seconds": 0.5},
    {"topics": 10, "heldout_perplexity": 412.0, "npmi": -0.0625, "diversity": 0.9, "seconds": 1}],
  "pick": 10, "reason": "K=10 is the smallest K within 1% of the lowest"})";

// Goes through a real file in a temporary directory, while the fault cases below hand their text
// straight to parse_tune_curve. The rows' K run 20, 5, 10, so a reader that sorted them by K would
// give 5, 10, 20 and fail here.
TEST(TuneCurve, ReadsTheRowsInTunesOrderThePickAndTheReason) {
  testing_support::TempDir dir;
  testing_support::write_file(dir / "t.json", kGood);
  report::TuneCurve c;
  base::Status st = report::read_tune_curve(dir / "t.json", c);
  ASSERT_TRUE(st.is_ok()) << st.message();
  // Stops the test on a wrong count, since the lines below index up to points[2].
  ASSERT_EQ(c.points.size(), 3u);
  EXPECT_EQ(c.points[0].topics, 20);
  EXPECT_EQ(c.points[1].topics, 5);
  EXPECT_EQ(c.points[2].topics, 10);
  // Exact comparison holds because 410.5, 530.25 and -0.0625 are sums of powers of two, which a
  // double stores without rounding.
  EXPECT_EQ(c.points[0].heldout_perplexity, 410.5);
  EXPECT_EQ(c.points[1].heldout_perplexity, 530.25);
  EXPECT_EQ(c.points[2].npmi, -0.0625);
  // NaN is unequal even to itself, so an EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(c.points[1].npmi));
  EXPECT_EQ(c.points[1].diversity, 1.0);
  // Written as the integer 1 in the JSON, so whole numbers must be taken for real-valued fields
  // too.
  EXPECT_EQ(c.points[2].seconds, 1.0);
  // The pick is a K, not a row index: 10 is the K of points[2].
  EXPECT_EQ(c.pick, 10);
  EXPECT_EQ(c.reason, "K=10 is the smallest K within 1% of the lowest");
}

struct BadCase {
  const char* name;
  std::string text;
  // Without the leading "t.json: ", which the test adds.
  std::string message;  // the whole message
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadCase;
// without it a failing case is printed as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class TuneCurveFault : public ::testing::TestWithParam<BadCase> {};

// A curve whose second row is `row`, for the faults of one row.
std::string with_second_row(const std::string& row) {
  // The first row is sound and its K equals the pick, so the only fault is the one in `row`,
  // reported as rows[1] because rows count from 0.
  return R"({"rows": [{"topics": 10, "heldout_perplexity": 400, "npmi": 0.1, "diversity": 0.9, "seconds": 1}, )" +
         row + R"(], "pick": 10, "reason": "r"})";
}

TEST_P(TuneCurveFault, IsRefusedNamingTheFileAndLeavesNoCurve) {
  report::TuneCurve c;
  // A value no case holds: if the parser left the curve untouched on failure, 99 would still stand
  // below instead of 0.
  c.pick = 99;
  base::Status st = report::parse_tune_curve(GetParam().text, "t.json", c);
  ASSERT_FALSE(st.is_ok());
  EXPECT_EQ(st.kind(), base::Status::Kind::data);
  EXPECT_EQ(st.message(), "t.json: " + GetParam().message);
  EXPECT_TRUE(c.points.empty());
  EXPECT_EQ(c.pick, 0);
}

// Byte positions count from 1: in "topics" the t could still begin true, so the o at byte 2 is the
// first misfit, and empty text fails at byte 1. Each case's name becomes part of its test's name,
// so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TuneCurveFault,
    ::testing::Values(
        BadCase{"not_json", "topics  heldout_perplexity\n",
                "not valid JSON (at byte 2): not the output of btm-cli tune --format json"},
        BadCase{"empty_file", "",
                "not valid JSON (at byte 1): not the output of btm-cli tune --format json"},
        BadCase{"not_an_object", "[1, 2]", "not an object of btm-cli tune --format json"},
        BadCase{"no_rows", R"({"pick": 10, "reason": "r"})", "has no \"rows\""},
        BadCase{"empty_rows", R"({"rows": [], "pick": 10, "reason": "r"})",
                "\"rows\" is empty: tune tried no K"},
        BadCase{
            "missing_npmi",
            with_second_row(R"({"topics": 5, "heldout_perplexity": 500, "diversity": 1, "seconds": 1})"),
            "rows[1] has no \"npmi\""},
        BadCase{
            "perplexity_as_text",
            with_second_row(
                R"({"topics": 5, "heldout_perplexity": "500", "npmi": 0, "diversity": 1, "seconds": 1})"),
            "rows[1] \"heldout_perplexity\" must be a number or null, not \"500\""},
        BadCase{
            "k_not_whole",
            with_second_row(
                R"({"topics": 2.5, "heldout_perplexity": 500, "npmi": 0, "diversity": 1, "seconds": 1})"),
            "rows[1] \"topics\" must be a whole number of 1 or more, not 2.5"},
        BadCase{
            "k_twice",
            with_second_row(
                R"({"topics": 10, "heldout_perplexity": 500, "npmi": 0, "diversity": 1, "seconds": 1})"),
            "\"rows\" hold K = 10 twice"},
        BadCase{"pick_of_no_row",
                R"({"rows": [{"topics": 10, "heldout_perplexity": 400, "npmi": 0.1, "diversity": 0.9,
                   "seconds": 1}], "pick": 20, "reason": "r"})",
                "\"pick\" 20 is the K of no row"},
        BadCase{"no_reason",
                R"({"rows": [{"topics": 10, "heldout_perplexity": 400, "npmi": 0.1, "diversity": 0.9,
                   "seconds": 1}], "pick": 10})",
                "has no \"reason\""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
