// The grid of a sweep: settings, combinations and run names.
#include <gtest/gtest.h>

#include "support/test_util.h"
#include "tools/sweep/grid.h"

namespace skarnel::sweep {
namespace {

// Checks how NAME=V1,V2 texts become parameters, how parameters multiply into combinations, and
// how a combination becomes a folder name or a list of NAME=VALUE texts. Values stay strings from
// start to end, so "0.05" or "1e3" reaches a run as it was typed. Positions tie the steps
// together: value i of a combination belongs to parameter i, so both lists must keep one order.
// Refused input is seen through failureOf, which gives the message and the exit status.
TEST(SweepGrid, ParsesSettings) {
  const Parameter p = parseSetting("sigma=0.05,0.1,0.2");
  EXPECT_EQ(p.name, "sigma");
  EXPECT_EQ(p.values, (std::vector<std::string>{"0.05", "0.1", "0.2"}));
  EXPECT_EQ(parseSetting("R=800").values, std::vector<std::string>{"800"});
}

TEST(SweepGrid, RejectsBadSettings) {
  const struct {
    std::vector<std::string> settings;
    std::string message;
  } rows[] = {
      {{"sigma"}, "--set: expected NAME=V1,V2,..., got 'sigma'\n"},
      {{"=1,2"}, "--set: no parameter name in '=1,2'\n"},
      {{"R="}, "--set: an empty value in 'R='\n"},
      {{"R=1,,2"}, "--set: an empty value in 'R=1,,2'\n"},
      {{"R=1,2,1"}, "--set: the value 1 is given twice in 'R=1,2,1'\n"},
      {{"R=1", "R=2"}, "--set: R is swept twice; give all its values in one --set\n"},
  };
  // The last row needs two settings, since either is valid alone; the fault lies between them.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.settings.back());
    EXPECT_EQ(testing::failureOf([&] { parseSettings(row.settings); }), (std::pair<std::string, int>{row.message, 2}));
    if (row.settings.size() == 1) {
      // settingFault gives the bare reason, so the 7 characters of "--set: " are cut from the
      // expected message and the line end is added.
      EXPECT_EQ(settingFault(row.settings[0]) + "\n", row.message.substr(7));
    }
  }
}

TEST(SweepGrid, CombinationsFirstParameterSlowest) {
  const std::vector<Parameter> ps = {{"sigma", {"0.1", "0.2"}}, {"R", {"400", "800", "1600"}}};
  const std::vector<Combination> grid = combinations(ps);
  const std::vector<Combination> expected = {{"0.1", "400"}, {"0.1", "800"}, {"0.1", "1600"},
                                             {"0.2", "400"}, {"0.2", "800"}, {"0.2", "1600"}};
  EXPECT_EQ(grid, expected);
  EXPECT_EQ(combinations({{"N", {"5"}}}), std::vector<Combination>{{"5"}});
}

// The size is counted, not made: a grid of 10^6 or of more than 64 bits is
// refused at once with the count and --max-runs.
TEST(SweepGrid, LargeGridsAreRefusedUnlessAllowed) {
  const Parameter ten = {"R", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}};
  // Six parameters of ten values make 10^6 runs; twenty make 10^20, past the 64-bit limit of about
  // 1.8 * 10^19, so the size stops at SIZE_MAX instead of wrapping round.
  const std::vector<Parameter> million(6, ten), huge(20, ten);
  EXPECT_EQ(gridSize(million), 1000000u);
  EXPECT_EQ(gridSize(huge), SIZE_MAX);
  EXPECT_EQ(testing::failureOf([&] { checkGridSize(million, kDefaultMaxRuns); }),
            std::make_pair(std::string("--set: the values make 1000000 runs, more than the 1000 allowed; give fewer "
                                       "values, or --max-runs 1000000 to make them all\n"),
                           2));
  // SIZE_MAX also stands for an overflowed count, so the message claims only "more than SIZE_MAX -
  // 1" and offers N in place of a number.
  EXPECT_TRUE(testing::failureOf([&] { checkGridSize(huge, 5); })
                  .first.starts_with("--set: the values make more than 18446744073709551614 runs, more than the 5 "
                                     "allowed; give fewer values, or --max-runs N"));
  // The limit is inclusive: 1000000 runs pass a limit of 1000000, and 10 * 10 * 10 runs pass the
  // default of 1000.
  EXPECT_NO_THROW(checkGridSize(million, 1000000));
  EXPECT_NO_THROW(checkGridSize({ten, ten, ten}, kDefaultMaxRuns));
}

TEST(SweepGrid, RunNamesAreFolderSafeAndDistinct) {
  const std::vector<Parameter> ps = {{"dataFile", {"a/b.txt", "a b.txt", "ab.txt"}}, {"R", {"1e3"}}};
  EXPECT_EQ(runName(ps, {"ab.txt", "1e3"}), "dataFile-ab.txt_R-1e3");
  // "a/b.txt" and "a b.txt" both turn into "a_b.txt", so the second name gets "-2"; without it two
  // runs would share a folder.
  EXPECT_EQ(runNames(ps, combinations(ps)),
            (std::vector<std::string>{"dataFile-a_b.txt_R-1e3", "dataFile-a_b.txt_R-1e3-2", "dataFile-ab.txt_R-1e3"}));
  EXPECT_EQ(assignments(ps, {"ab.txt", "1e3"}), (std::vector<std::string>{"dataFile=ab.txt", "R=1e3"}));
}

}  // namespace
}  // namespace skarnel::sweep
