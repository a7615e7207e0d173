#include "engine/stream/checked_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/base/worker_pool.h"
#include "support/files.h"
#include "support/test_util.h"

namespace skarnel {
namespace {

using testing::failureOf;

constexpr int32_t kItems = 12;

// A random transaction file: mostly one transaction per line, with blank
// lines, runs of white space, now and then a transaction broken over lines or
// a fault (a repeat, an item out of range, a word).
struct RandomFile {
  std::string text;
  int64_t transactions = 0;  // written, faulty ones included
  bool brokenLines = false;  // some transaction runs over a line break
};

RandomFile randomFile(std::mt19937& random, bool faults, bool breakLines) {
  RandomFile f;
  const auto chance = [&](int in) { return random() % static_cast<unsigned>(in) == 0; };
  for (int t = 0, count = static_cast<int>(random() % 120); t < count; ++t, ++f.transactions) {
    std::vector<int32_t> ids(kItems);
    std::iota(ids.begin(), ids.end(), 0);
    std::shuffle(ids.begin(), ids.end(), random);
    ids.resize(random() % 8 + 1);
    std::vector<std::string> tokens = {std::to_string(ids.size())};
    for (int32_t id : ids) tokens.push_back(std::to_string(id));
    if (faults && chance(50)) tokens[random() % tokens.size()] = chance(2) ? "x" : std::to_string(kItems);
    for (size_t k = 0; k < tokens.size(); ++k) {
      f.text += tokens[k];
      const bool broken = breakLines && k + 1 < tokens.size() && chance(30);
      f.brokenLines = f.brokenLines || broken;
      f.text += broken ? "\n" : chance(8) ? " \t " : " ";
    }
    f.text += chance(10) ? "\r\n\n" : "\n";
  }
  if (chance(3)) f.text += "  \n";
  return f;
}

void expectSameBlock(const TransactionBlock& got, const TransactionBlock& want) {
  EXPECT_EQ(got.first, want.first);
  EXPECT_EQ(got.longestBefore, want.longestBefore);
  EXPECT_EQ(got.numItem, want.numItem);
  EXPECT_EQ(got.items, want.items);
  EXPECT_EQ(got.offsets, want.offsets);
}

// Random files cut into chunks of a few bytes, checked with and without
// workers, against the serial check of the same transactions: the parallel
// check vouches only for what the serial one passes, always for a file of
// one transaction per line that it passes, and every range read afterwards,
// on the workers or not, is the block a reader from the file's start gives.
TEST(CheckedFile, AgreesWithTheSerialCheckAndReadsEveryRangeAsItDoes) {
  e2e::TempDir dir;
  const std::string path = (dir / "data.txt").string();
  WorkerPool pool(3);
  std::mt19937 random(97);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const RandomFile f = randomFile(random, round % 3 == 0, round % 2 == 0);
    e2e::writeFile(path, f.text);
    const int64_t needed = static_cast<int64_t>(random() % static_cast<unsigned>(f.transactions + 3));
    const bool serialPasses =
        failureOf([&] { readRange(path, kItems, 0, static_cast<int32_t>(needed), "cannot open\n", 1); }).second == -1;
    WorkerPool* workers = round % 4 == 0 ? nullptr : &pool;
    const std::optional<CheckedFile> checked =
        CheckedFile::check(path, kItems, needed, workers, static_cast<int64_t>(random() % 64) + 1);
    if (checked) {
      ASSERT_TRUE(serialPasses) << f.text;
      EXPECT_EQ(checked->transactions(), needed);
    } else {
      EXPECT_TRUE(!serialPasses || f.brokenLines) << f.text;
      continue;
    }
    for (int k = 0; k < 5 && needed > 0; ++k) {
      const int64_t first = static_cast<int64_t>(random() % static_cast<unsigned>(needed));
      const auto count = static_cast<int32_t>(random() % static_cast<unsigned>(needed - first)) + 1;
      const TransactionBlock want = readRange(path, kItems, first, count, "cannot open\n", 1);
      expectSameBlock(checked->read(first, count), want);
      expectSameBlock(checked->read(first, count, static_cast<int32_t>(random() % 9) + 1, workers), want);
    }
  }
}

// What the parallel check leaves to the serial one: a file that cannot be
// opened, one that ends too soon, a fault among the needed transactions,
// a line longer than a chunk's start may move. Past the needed ones a fault
// does not matter.
TEST(CheckedFile, LeavesToTheSerialCheckWhatItCannotVouchFor) {
  e2e::TempDir dir;
  const std::string path = (dir / "data.txt").string();
  WorkerPool pool(2);
  const auto check = [&](const std::string& text, int64_t needed, int64_t chunkBytes = 4) {
    e2e::writeFile(path, text);
    return CheckedFile::check(path, kItems, needed, &pool, chunkBytes).has_value();
  };
  EXPECT_FALSE(CheckedFile::check((dir / "missing.txt").string(), kItems, 1, &pool).has_value());
  EXPECT_FALSE(CheckedFile::check(dir.path().string(), kItems, 1, &pool).has_value());
  const std::string three = "2 1 2\n1 3\n3 4 5 6\n";
  EXPECT_TRUE(check(three, 3));
  EXPECT_TRUE(check(three, 0));
  EXPECT_FALSE(check(three, 4));
  EXPECT_TRUE(check(three + "2 1 1\n", 3));
  EXPECT_FALSE(check(three + "2 1 1\n", 4));
  EXPECT_TRUE(check(three + "1 x\n", 3));
  EXPECT_FALSE(check("2 1 2\n1 99\n3 4 5 6\n", 3));
  EXPECT_FALSE(check("2 1 2\n1 3\n3 4 5", 3));
  EXPECT_TRUE(check("2 1\n2\n1 3\n", 2, 64));  // a broken line within one chunk
  EXPECT_FALSE(check("1 1\n2 " + std::string(kMaxLineSearch, ' ') + "1 2\n", 2));
}

// A file changed after the check fails as a reader from its start would.
TEST(CheckedFile, AFileChangedSinceTheCheckFailsAsTheReaderWould) {
  e2e::TempDir dir;
  const std::string path = (dir / "data.txt").string();
  e2e::writeFile(path, "2 1 2\n1 3\n3 4 5 6\n");
  const std::optional<CheckedFile> checked = CheckedFile::check(path, kItems, 3, nullptr, 4);
  ASSERT_TRUE(checked);
  e2e::writeFile(path, "2 1 2\n1 3\n");
  EXPECT_EQ(failureOf([&] { checked->read(1, 2); }),
            std::make_pair(path + ": transaction 2: the file ends before this transaction\n", 1));
}

TEST(CheckedFile, StartsOneWorkerPerChunkAtMost) {
  struct Case {
    int64_t bytes;
    int32_t workers;
    int32_t want;
  };
  const int64_t chunk = 1000;
  for (const Case& c : {Case{0, 14, 1}, Case{1, 14, 1}, Case{1000, 14, 1}, Case{1001, 14, 2}, Case{4200, 14, 5},
                        Case{4200, 3, 3}, Case{100000, 14, 14}, Case{5000, 0, 1}, Case{INT64_MAX, 14, 14}}) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes, " + std::to_string(c.workers) + " workers");
    EXPECT_EQ(checkWorkersFor(c.bytes, c.workers, chunk), c.want);
  }
}

}  // namespace
}  // namespace skarnel
