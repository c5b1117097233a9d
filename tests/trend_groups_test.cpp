// The groups of topics over time and by group: dates read and binned by
// day, week (from Monday), month and year, the automatic bin by the span,
// labels in order of first appearance, and one message naming the line for
// each bad value.
#include "report/trend_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using report::Bin;

report::Groups groups_of(const std::vector<std::string>& values, Bin bin) {
  report::Groups g;
  base::Status st = report::make_groups(values, bin, "g.txt", g);
  EXPECT_TRUE(st.is_ok()) << st.message();
  return g;
}

// The name of each line's group.
std::vector<std::string> named(const report::Groups& g) {
  std::vector<std::string> out;
  for (int i : g.of_line) out.push_back(g.names.at(i));
  return out;
}

// A leap day, a Monday, a time with an offset late in its day (binned by
// the day it names), a Sunday, the Monday of a week across the new year, a
// UTC time stamp in that week, and a day before 1970 (a Wednesday).
const std::vector<std::string> kDates = {
    "2024-02-29", "2024-03-04T23:59:59+05:00", "2024-03-05", "2024-03-10 08:00",
    "2024-12-30", "2025-01-01T00:00:00.250Z",  "1969-12-31"};

struct BinCase {
  Bin bin;
  std::vector<std::string> names;  // in time order
  std::vector<std::string> lines;  // each line's group
};

class DateBins : public ::testing::TestWithParam<BinCase> {};

TEST_P(DateBins, NameEachLinesBinInTimeOrder) {
  const report::Groups g = groups_of(kDates, GetParam().bin);
  EXPECT_TRUE(g.time);
  EXPECT_EQ(g.bin, GetParam().bin);
  EXPECT_EQ(g.names, GetParam().names);
  EXPECT_EQ(named(g), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Bins, DateBins,
    ::testing::Values(BinCase{Bin::day,
                              {"1969-12-31", "2024-02-29", "2024-03-04", "2024-03-05", "2024-03-10",
                               "2024-12-30", "2025-01-01"},
                              {"2024-02-29", "2024-03-04", "2024-03-05", "2024-03-10", "2024-12-30",
                               "2025-01-01", "1969-12-31"}},
                      BinCase{Bin::week,
                              {"1969-12-29", "2024-02-26", "2024-03-04", "2024-12-30"},
                              {"2024-02-26", "2024-03-04", "2024-03-04", "2024-03-04", "2024-12-30",
                               "2024-12-30", "1969-12-29"}},
                      BinCase{
                          Bin::month,
                          {"1969-12", "2024-02", "2024-03", "2024-12", "2025-01"},
                          {"2024-02", "2024-03", "2024-03", "2024-03", "2024-12", "2025-01", "1969-12"}},
                      BinCase{Bin::year,
                              {"1969", "2024", "2025"},
                              {"2024", "2024", "2024", "2024", "2024", "2025", "1969"}}));

TEST(TrendGroups, TheAutomaticBinIsTheFinestOfAtMostAboutAHundredBins) {
  struct Case {
    const char* last;  // the last date after 2024-01-01
    Bin want;
  };
  // Spans of 99 and 100 days, 699 and 700, 3039 and 3040.
  for (const Case& c :
       {Case{"2024-04-09", Bin::day}, Case{"2024-04-10", Bin::week}, Case{"2025-11-30", Bin::week},
        Case{"2025-12-01", Bin::month}, Case{"2032-04-27", Bin::month}, Case{"2032-04-28", Bin::year}}) {
    const report::Groups g = groups_of({"2024-01-01", c.last}, Bin::automatic);
    EXPECT_EQ(g.bin, c.want) << c.last;
  }
  EXPECT_EQ(groups_of({"2024-01-01"}, Bin::automatic).bin, Bin::day);
}

// Values are taken without the spaces and tabs around them.
TEST(TrendGroups, LabelsInOrderOfFirstAppearanceWhenTheFirstValueIsNoDate) {
  const report::Groups g = groups_of({"beta", "alpha", " beta\t", "2024-01-01", "gamma"}, Bin::automatic);
  EXPECT_FALSE(g.time);
  EXPECT_EQ(g.names, (std::vector<std::string>{"beta", "alpha", "2024-01-01", "gamma"}));
  EXPECT_EQ(g.of_line, (std::vector<int>{0, 1, 0, 2, 3}));
  EXPECT_EQ(named(groups_of({" 2024-01-05 ", "2024-01-01\t"}, Bin::automatic)),
            (std::vector<std::string>{"2024-01-05", "2024-01-01"}));
}

struct BadCase {
  std::vector<std::string> values;
  Bin bin;
  std::string message;
};

class BadGroups : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadGroups, AreRefusedNamingTheFileAndLine) {
  report::Groups g;
  base::Status st = report::make_groups(GetParam().values, GetParam().bin, "g.txt", g);
  ASSERT_FALSE(st.is_ok());
  EXPECT_EQ(st.message(), GetParam().message);
}

const char kNotDate[] = "\" is not a date (YYYY-MM-DD, or a time stamp such as 2024-03-05T14:30:00Z)";
const char kFirst[] = ": the first line holds one, so every line must";

INSTANTIATE_TEST_SUITE_P(
    Values, BadGroups,
    ::testing::Values(
        BadCase{{"2024-01-01", "2024-13-01"},
                Bin::automatic,
                std::string("g.txt:2: \"2024-13-01") + kNotDate + kFirst},
        BadCase{{"2024-01-01", "2023-02-29"},
                Bin::automatic,
                std::string("g.txt:2: \"2023-02-29") + kNotDate + kFirst},
        BadCase{{"2024-01-01", "x", "2024-1-05"},
                Bin::automatic,
                std::string("g.txt:2: \"x") + kNotDate + kFirst},
        BadCase{{"2024-01-01", "2024-01-01T24:00"},
                Bin::automatic,
                std::string("g.txt:2: \"2024-01-01T24:00") + kNotDate + kFirst},
        BadCase{{"2024-01-01", "2024-01-01T10:00+5"},
                Bin::automatic,
                std::string("g.txt:2: \"2024-01-01T10:00+5") + kNotDate + kFirst},
        BadCase{{"2024-01-01", "2024-01-01 10:00 extra"},
                Bin::automatic,
                std::string("g.txt:2: \"2024-01-01 10:00 extra") + kNotDate + kFirst},
        BadCase{{"red"}, Bin::week, std::string("g.txt:1: \"red") + kNotDate + ": --bin week needs dates"},
        BadCase{{"red", "blue", ""},
                Bin::automatic,
                "g.txt:3: the group value is empty (every line needs one: a date or a label)"}));

}  // namespace
