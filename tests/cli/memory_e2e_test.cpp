// Memory follows the data, not the declared number of items: a run that
// declares ten million items over a tiny file stays small.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <string>

#include "support/e2e_util.h"

namespace skarnel {
namespace {

constexpr int64_t kLimitKiB = 256 * 1024;  // address space (or resident memory) allowed

// 20 transactions of 3 items: item 0 in each, two others spread over
// 1..9999999. One result per tracked itemset keeps the cut above 0, so no
// item that does not occur is ever a candidate.
std::string tinyData() {
  std::string text;
  for (int t = 0; t < 20; ++t)
    text += "3 0 " + std::to_string(1 + t * 499979 % 9999999) + " " + std::to_string(9999999 - t * 7919) + "\n";
  return text;
}

std::string hugeUniverseConfig() {
  return e2e::configText(
      {"1", "3", "0.01", "10000000", "20", "0.5", "data.txt", "tree.txt", "out.txt", "0", "3", "20", "1.9", "10", "2"});
}

// The largest resident memory of the runs reaped so far, in KiB.
int64_t childrenPeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

TEST(Memory, TenMillionDeclaredItemsOnATinyFileStaySmall) {
  e2e::TempDir dir;
  dir.write("configSample.txt", hugeUniverseConfig());
  dir.write("data.txt", tinyData());
#ifdef SKARNEL_SANITIZED
  const std::string limits;
#else
  const std::string limits = "ulimit -v " + std::to_string(kLimitKiB);
#endif
  const e2e::RunResult r = e2e::run(dir.path(), {.args = {"run", "--threads", "1"}, .limits = limits});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Final Result"), std::string::npos);
  EXPECT_LT(childrenPeakKiB(), kLimitKiB);
}

TEST(Memory, TenMillionDeclaredItemsOnEveryCore) {
  e2e::TempDir dir;
  dir.write("configSample.txt", hugeUniverseConfig());
  dir.write("data.txt", tinyData());
  const e2e::RunResult r = e2e::run(dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_LT(childrenPeakKiB(), kLimitKiB);
}

}  // namespace
}  // namespace skarnel
