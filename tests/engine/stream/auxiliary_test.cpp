/*
 * Checks the helpers used while a stream is counted: listing subsets, testing containment, reading
 * transactions, counting an itemset over a range of a file, printing a stored count, and the step
 * that counts or stores one itemset and may prune the pool. Expected values are written out in
 * rows or worked out by brute force over the same random data. The readers get temporary files
 * made by each test, and a failure is compared as a pair of message and number. The step tests go
 * through a small fixture: fill the pool, run the step, then read back the counts and the captured
 * log.
 */
#include "engine/stream/auxiliary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "support/batch_fixture.h"
#include "support/captured_log.h"
#include "support/files.h"
#include "support/test_util.h"

namespace skarnel {
namespace {

using e2e::TempDir;
using testing::CapturedLog;
using testing::failureOf;
using Ints = std::vector<int32_t>;

// The confidence as the program holds it: parsed as a float, then widened.
const double kSigma = static_cast<double>(0.1f);

// Hands the function a buffer in memory as its Output, so that its whole text can be compared as
// one string.
std::string printedBy(void (*print)(Output&)) {
  BufferOutput out;
  print(out);
  return out.text();
}

// A braced list is evaluated left to right, so the length is read before the vector is moved from.
Transaction transaction(Ints items) { return {static_cast<int32_t>(items.size()), std::move(items)}; }

// Drops the lengths so that results compare as plain id lists, after checking that each length
// agrees with its ids.
std::vector<Ints> itemsOf(const std::vector<Transaction>& all) {
  std::vector<Ints> items;
  for (const Transaction& t : all) {
    EXPECT_EQ(t.length, static_cast<int32_t>(t.items.size()));
    items.push_back(t.items);
  }
  return items;
}

// ---- Self-tests.

TEST(Auxiliary, TestPrintsTheTwentySubsets) {
  // Three of six ids give C(6,3) = 20 lines, numbered 0 to 19 in lexicographic order.
  EXPECT_EQ(printedBy(test),
            "Trans: 0 1 2 3 4 5 \n"
            "itemset size : 3\n"
            "No. of outputs: 20\n"
            "0. \t0 1 2 \n1. \t0 1 3 \n2. \t0 1 4 \n3. \t0 1 5 \n4. \t0 2 3 \n"
            "5. \t0 2 4 \n6. \t0 2 5 \n7. \t0 3 4 \n8. \t0 3 5 \n9. \t0 4 5 \n"
            "10. \t1 2 3 \n11. \t1 2 4 \n12. \t1 2 5 \n13. \t1 3 4 \n14. \t1 3 5 \n"
            "15. \t1 4 5 \n16. \t2 3 4 \n17. \t2 3 5 \n18. \t2 4 5 \n19. \t3 4 5 \n");
}

TEST(Auxiliary, Test2PrintsTheSortBeforeAndAfter) {
  // The output index gives the original position of each sorted value: 7 stood at 3, 5 at 1, 3 at
  // 0, 2 at 4 and 1 at 2.
  EXPECT_EQ(printedBy(test2),
            "Original value is :\n3 5 1 7 2 \n"
            "Original index is :\n0 1 2 3 4 \n"
            "\nQuick sorting...\n"
            "Output value is :\n7 5 3 2 1 \n"
            "Output index is :\n3 1 0 4 2 \n");
}

// ---- isContain.

TEST(Auxiliary, IsContainMergesAscendingLists) {
  struct Row {
    Ints transaction;
    Ints itemset;
    bool want;
  };
  // The rows fit a single forward pass over both lists. In {1, 3, 5} against {5, 1}, the 5 is
  // matched at the end of the transaction and nothing is left for the 1, although both ids are
  // present.
  const std::vector<Row> rows = {
      {{1, 3, 5}, {3, 5}, true},
      {{1, 3, 5}, {2, 5}, false},  // ends as soon as it meets 3
      {{1, 3, 5}, {5, 1}, false},  // not ascending
      {{1, 3, 5}, {1, 3, 5}, true},
      {{1, 3, 5}, {5}, true},
      {{1, 3, 5}, {6}, false},
      {{1, 3, 5}, {1, 3, 5, 7}, false},
      {{}, {1}, false},
      {{3, 1, 5}, {1, 3}, false},  // the transaction's own order counts
  };
  for (const Row& row : rows) {
    std::string text;
    for (int32_t id : row.itemset) text += std::to_string(id) + " ";
    EXPECT_EQ(isContain(transaction(row.transaction), row.itemset), row.want) << "itemset " << text;
  }
}

// ---- possibleItemset.

TEST(Auxiliary, PossibleItemsetEdgeCases) {
  // The ids are deliberately not ascending: the subsets must follow the positions in the
  // transaction, so {5, 2} comes before {2, 9} and keeps 5 first.
  const Ints trans = {5, 2, 9};
  EXPECT_TRUE(possibleItemset(trans, 4).empty());
  EXPECT_EQ(possibleItemset(trans, 3), (std::vector<Ints>{{5, 2, 9}}));
  EXPECT_EQ(possibleItemset(trans, 1), (std::vector<Ints>{{5}, {2}, {9}}));
  EXPECT_EQ(possibleItemset(trans, 2), (std::vector<Ints>{{5, 2}, {5, 9}, {2, 9}}));
  // Size 0 has one answer, the empty subset, while a negative size, like one above the length, has
  // none.
  EXPECT_EQ(possibleItemset(trans, 0), (std::vector<Ints>{{}}));
  EXPECT_TRUE(possibleItemset(trans, -1).empty());
  EXPECT_TRUE(possibleItemset({}, 1).empty());
}

// Every subset of `n` positions with k of them, in lexicographic order.
std::vector<Ints> bruteForceSubsets(const Ints& trans, int32_t k) {
  const auto n = static_cast<int32_t>(trans.size());
  std::vector<Ints> positions;
  // Bit b of the mask stands for position b, so the loop visits 2^n masks. The shift needs n below
  // 32; the test stops at 12, which is 4096 masks.
  for (uint32_t mask = 0; mask < (1u << n); ++mask) {
    if (__builtin_popcount(mask) != k) continue;
    Ints p;
    for (int32_t b = 0; b < n; ++b)
      if (mask & (1u << b)) p.push_back(b);
    positions.push_back(p);
  }
  // Rising masks are not in lexicographic order: {1, 2} is mask 6 and {0, 3} is mask 9, yet {0, 3}
  // must come first.
  std::sort(positions.begin(), positions.end());
  std::vector<Ints> subsets;
  // Ids replace positions only after the sort; sorting the ids themselves would lose the
  // transaction's own order.
  for (const Ints& p : positions) {
    Ints s;
    for (int32_t q : p) s.push_back(trans[q]);
    subsets.push_back(s);
  }
  return subsets;
}

TEST(Auxiliary, PossibleItemsetMatchesBruteForce) {
  std::mt19937 random(5);
  for (int32_t n = 0; n <= 12; ++n) {
    Ints trans(static_cast<size_t>(n));
    // Ids start at 100 and are shuffled, so a result holding positions instead of ids, or ordered
    // by id, cannot match.
    std::iota(trans.begin(), trans.end(), 100);
    std::shuffle(trans.begin(), trans.end(), random);
    // Runs from the empty subset at k = 0 to one size more than the transaction has, where the
    // list must be empty.
    for (int32_t k = 0; k <= n + 1; ++k) {
      SCOPED_TRACE("n " + std::to_string(n) + ", k " + std::to_string(k));
      EXPECT_EQ(possibleItemset(trans, k), k > n ? std::vector<Ints>{} : bruteForceSubsets(trans, k));
    }
  }
}

// C(34, 17) does not fit in 32 bits: the subsets cannot be held.
TEST(Auxiliary, PossibleItemsetBeyond32BitsIsOutOfMemory) {
  // C(34, 17) is 2333606220, above 2147483647, the largest signed 32-bit value.
  Ints trans(34);
  std::iota(trans.begin(), trans.end(), 0);
  EXPECT_EQ(failureOf([&] { possibleItemset(trans, 17); }), std::make_pair(std::string(kOutOfMemory), 1));
}

// ---- The readers.

TEST(Auxiliary, ReadDataReadsTheFirstTransactions) {
  // Each transaction is a length followed by that many ids, and line breaks do not end it: the
  // third has length 4 and takes 0 2 from its own line and 3 8 from the next.
  const e2e::TempFile data("data.txt", "3 4 1 7\n1 9\n4 0 2\n3 8\n2 5 6\n");
  const std::string& path = data.path;
  EXPECT_EQ(itemsOf(readData(path, 3, 10)), (std::vector<Ints>{{4, 1, 7}, {9}, {0, 2, 3, 8}}));
  EXPECT_EQ(itemsOf(readData(path, 4, 10)).back(), (Ints{5, 6}));
  EXPECT_TRUE(readData(path, 0, 10).empty());
}

TEST(Auxiliary, ReadDataOnAMissingFile) {
  TempDir dir;
  const std::string path = (dir / "missing.txt").string();
  // The number paired with this message is 0, while findCountBatch on a missing file gives another
  // message and 1.
  EXPECT_EQ(failureOf([&] { readData(path, 3, 10); }), std::make_pair("File " + path + " cannot be opened!\n", 0));
}

TEST(Auxiliary, ReadDataReportsBadData) {
  const e2e::TempFile data("data.txt", "2 1 2\n2 3 3\n");
  const std::string& path = data.path;
  // Transactions are numbered from 0 in messages, so the second line is transaction 1.
  EXPECT_EQ(failureOf([&] { readData(path, 2, 10); }), std::make_pair(path + ": transaction 1: item 3 repeated\n", 1));
  // The last argument is an exclusive upper bound on ids: with 2, item 1 passes and item 2 is
  // refused. Only the first transaction is asked for, so the repeated 3 in the second is not what
  // fails.
  EXPECT_EQ(failureOf([&] { readData(path, 1, 2); }),
            std::make_pair(path + ": transaction 0: item 2 outside 0..1\n", 1));
}

TEST(Auxiliary, ReadTransReadsOneAfterAnother) {
  TempDir dir;
  dir.write("data.txt", "2 7 3\n1 4\n");
  // Both reads share this reader, which keeps its place in the file and its transaction number;
  // the third read therefore fails as transaction 2.
  TransactionReader file((dir / "data.txt").string(), 10, "cannot open\n", 1);
  const Transaction a = readTrans(file);
  const Transaction b = readTrans(file);
  EXPECT_EQ(a.length, 2);
  EXPECT_EQ(a.items, (Ints{7, 3}));
  EXPECT_EQ(b.length, 1);
  EXPECT_EQ(b.items, (Ints{4}));
  EXPECT_EQ(
      failureOf([&] { readTrans(file); }),
      std::make_pair((dir / "data.txt").string() + ": transaction 2: the file ends before this transaction\n", 1));
}

TEST(Auxiliary, FindCountBatchOnASmallFile) {
  TempDir dir;
  // Ascending transactions, except the last, which holds 1 and 3 the other way round.
  dir.write("data.txt", "3 1 3 5\n2 1 2\n3 0 1 3\n1 3\n4 1 2 3 4\n2 3 1\n");
  const std::string path = (dir / "data.txt").string();
  struct Row {
    Ints itemset;
    int32_t first, last, want;
  };
  // Both ends of the range are included. {1, 3} over 0..4 is found in transactions 0, 2 and 4,
  // which gives 3; starting at 1 leaves 2. A range whose last is below its first, such as 2..1,
  // counts 0.
  const std::vector<Row> rows = {
      {{1, 3}, 0, 4, 3}, {{1, 3}, 1, 4, 2}, {{1, 3}, 0, 0, 1},
      {{1, 3}, 3, 3, 0}, {{1, 3}, 0, 5, 3},  // the last transaction lists 3 before 1: not counted
      {{3}, 0, 5, 5},    {{2, 4}, 0, 5, 1}, {{1, 3}, 2, 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.first) + ".." + std::to_string(row.last));
    EXPECT_EQ(findCountBatch(row.itemset, static_cast<int32_t>(row.itemset.size()), path, row.first, row.last, 10),
              row.want);
  }
  // Only the first `size` ids count.
  EXPECT_EQ(findCountBatch(Ints{1, 3, 9}, 2, path, 0, 4, 10), 3);
}

TEST(Auxiliary, FindCountBatchOnAMissingFile) {
  TempDir dir;
  const std::string path = (dir / "missing.txt").string();
  EXPECT_EQ(failureOf([&] { findCountBatch(Ints{1}, 1, path, 0, 3, 10); }),
            std::make_pair("File " + path + " does not exist!\n", 1));
}

TEST(Auxiliary, FindCountBatchPastTheEndOfTheFile) {
  const e2e::TempFile data("data.txt", "1 3\n1 4\n");
  const std::string& path = data.path;
  // The file holds transactions 0 and 1 only, so a range reaching 2 fails instead of returning the
  // count found so far.
  EXPECT_EQ(failureOf([&] { findCountBatch(Ints{3}, 1, path, 0, 2, 10); }),
            std::make_pair(path + ": transaction 2: the file ends before this transaction\n", 1));
}

// Random ascending files, several read chunks long, against a brute-force count.
TEST(Auxiliary, FindCountBatchMatchesBruteForce) {
  std::mt19937 random(8);
  const int32_t numItem = 12;
  testing::Transactions all;
  for (int32_t t = 0; t < 10000; ++t) {
    Ints items;
    // Ids are added in rising order because the count depends on ascending transactions, as the
    // small file's last line shows.
    for (int32_t id = 0; id < numItem; ++id)
      if (std::bernoulli_distribution(0.3)(random)) items.push_back(id);
    // A draw that picks nothing gets one id, so no transaction is empty; the itemsets below are
    // filled in the same way.
    if (items.empty()) items.push_back(t % numItem);
    all.push_back(items);
  }
  const e2e::TempFile data("data.txt", testing::dataText(all));
  const std::string& path = data.path;
  for (int round = 0; round < 20; ++round) {
    Ints itemset;
    for (int32_t id = 0; id < numItem; ++id)
      if (std::bernoulli_distribution(0.2)(random)) itemset.push_back(id);
    if (itemset.empty()) itemset.push_back(round % numItem);
    const int32_t first = std::uniform_int_distribution<int32_t>(0, 9999)(random);
    // Drawn from first upwards, so the range holds at least one transaction. Since last is
    // included, the span below has last - first + 1 of them.
    const int32_t last = std::uniform_int_distribution<int32_t>(first, 9999)(random);
    const auto range = std::span(all).subspan(static_cast<size_t>(first), static_cast<size_t>(last - first + 1));
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(findCountBatch(itemset, static_cast<int32_t>(itemset.size()), path, first, last, numItem),
              testing::bruteForceCount(range, itemset));
  }
}

// ---- printItemsetCount.

TEST(Auxiliary, PrintItemsetCount) {
  StorePool pool(2);
  // Put straight into bucket 10 rather than through bucketOf, so the first row also fixes the
  // bucket in which {3, 7} is looked up.
  pool.bucket(10).append(Ints{3, 7}, 5, 1);
  struct Row {
    Ints itemset;
    std::string want;
  };
  const std::vector<Row> rows = {
      {{3, 7}, "##### Itemset 3 7  - count : 5\n"},
      {{4, 6}, "##### Itemset 4 6  does not exist!\n"},  // same bucket, other itemset
      {{1, 2}, "##### Itemset 1 2  does not exist!\n"},  // empty bucket
  };
  for (const Row& row : rows) {
    // A new log for each row, so the comparison sees that row's line alone. The same line must
    // reach both the output and the debug log.
    CapturedLog log;
    printItemsetCount(log.log(), pool, row.itemset);
    EXPECT_EQ(log.out(), row.want);
    EXPECT_EQ(log.debug(), row.want);
  }
  // Only the store's size of ids is read: the ids past it are not printed.
  CapturedLog log;
  printItemsetCount(log.log(), pool, Ints{3, 7, 9});
  EXPECT_EQ(log.out(), "##### Itemset 3 7  - count : 5\n");
}

// ---- skarnel_doMainStep.

struct MainStep {
  // The state that one main step works on, for itemsets of size 1: the pool, a one-element cap
  // list, a one-element support threshold that the step may overwrite, and the log it writes to.
  StorePool pool{1};
  std::vector<int32_t> n0;
  std::vector<double> supportThreshold = {0.0};
  CapturedLog log;

  // The braces make a vector of one element holding cap; parentheses would make cap zeros.
  explicit MainStep(int32_t cap) : n0{cap} {}
  void step(int32_t t, const Ints& itemset, int32_t topK = 1, int32_t D = 1) {
    // The step receives K and D only as their sum, which is 2 with the defaults.
    skarnel_doMainStep(t, pool, itemset, {n0, topK + D, kSigma}, supportThreshold, log.log());
  }
  // Stores {id} in its bucket with `count`.
  void put(int32_t id, int32_t count) { pool.bucket(bucketOf(Ints{id})).append(Ints{id}, count, 0); }
  // Returns -1 when the itemset is not stored, which no count used in these tests equals. The
  // entries are kept in a local so that they outlive the loop over them.
  int32_t countOf(const Ints& itemset) const {
    const ItemsetPool entries = pool.entries();
    for (const ItemsetEntry& e : entries.buckets[bucketOf(itemset)])
      if (e.items == itemset) return e.count;
    return -1;
  }
};

TEST(Auxiliary, MainStepCountsAStoredItemset) {
  // The pool has 2 entries against a cap of 1, and 1000 transactions have been seen, so a new
  // itemset would cause pruning. {4} is already stored: it goes from 6 to 7 and nothing is logged.
  MainStep s(1);
  s.put(4, 6);
  s.put(5, 2);
  s.step(999, {4});
  EXPECT_EQ(s.countOf({4}), 7);
  EXPECT_EQ(s.pool.totalEntries(), 2);
  EXPECT_EQ(s.log.out(), "");
  EXPECT_EQ(s.log.debug(), "");
}

TEST(Auxiliary, MainStepStoresANewItemsetWithCountOne) {
  MainStep s(10);
  s.step(0, {2});
  s.step(1, {2});
  s.step(2, {10003});  // the same bucket as {2}
  EXPECT_EQ(s.countOf({2}), 2);
  EXPECT_EQ(s.countOf({10003}), 1);
  // Copied by value, as the pool returned by entries() is a temporary. The newcomer stands after
  // {2} in the bucket and carries mark 1, unlike the entries from put(), which carry 0.
  const EntryArray bucket = s.pool.entries().buckets[2];
  ASSERT_EQ(bucket.size(), 2u);
  EXPECT_EQ(bucket[1].items, Ints{10003});
  EXPECT_EQ(bucket[1].mark, 1);
  EXPECT_EQ(s.log.out(), "");
}

// A full pool at transaction 999: K+D = 2 gives the K-th count 200, the
// support 0.2, the threshold 131; {1} (count 10) goes, then {5} comes in.
TEST(Auxiliary, MainStepPrunesAFullPoolThenStores) {
  // The second largest of 300, 200 and 10 is 200, and 200 / 1000 is 0.2. The logged figures agree
  // with 0.2 - 2 * 0.034616 = 0.130768, shown as 0.1308, which over 1000 transactions is 130.768,
  // shown as 131.
  MainStep s(2);
  s.put(0, 300);
  s.put(1, 10);
  s.put(2, 200);
  s.step(999, {5});
  const std::string lines =
      "  No 999: Deleting infreq. itemsets (Size 1)... support (in Fraction) = 0.1308\n"
      "                   threshold: 131 (before) 131 (after)\n"
      "                    noOfEntry = 3  and  n0 = 2\n"
      "                    supportThreshold:0.200000\n"
      "                    running error 0.034616\n"
      "                    noOfEntry (after) = 2  and  n0 = 2\n";
  EXPECT_EQ(s.log.out(), lines);
  EXPECT_EQ(s.log.debug(), lines);
  EXPECT_EQ(s.countOf({1}), -1);
  EXPECT_EQ(s.countOf({0}), 300);
  EXPECT_EQ(s.countOf({2}), 200);
  EXPECT_EQ(s.countOf({5}), 1);
  // The log reports 2 entries after the deletion, and {5} is added after that, which makes 3.
  EXPECT_EQ(s.pool.totalEntries(), 3);
  // The step writes the support back into the caller's vector, which started at 0.0.
  EXPECT_DOUBLE_EQ(s.supportThreshold[0], 0.2);
}

// No pruning unless the pool holds more entries than the cap and more
// transactions than the cap have been seen.
TEST(Auxiliary, MainStepPrunesOnlyPastBothCaps) {
  struct Row {
    const char* what;
    int32_t cap;
    int32_t t;
    bool prunes;
  };
  // Each pool holds 3 entries before the step. With cap 2, t = 1 means 2 transactions seen, which
  // is not above the cap, while t = 2 means 3. With cap 3 the pool is not above it, however many
  // transactions have passed.
  const std::vector<Row> rows = {
      {"pool above cap, t + 1 = cap", 2, 1, false},
      {"pool above cap, t + 1 > cap", 2, 2, true},
      {"pool at cap", 3, 999, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MainStep s(row.cap);
    s.put(0, 300);
    s.put(1, 10);
    s.put(2, 200);
    s.step(row.t, {5});
    // Pruning is recognised by its log lines, as a step that does not prune writes nothing to the
    // output.
    EXPECT_EQ(!s.log.out().empty(), row.prunes);
    // {5} ends with count 1 in either case: it is stored after any pruning, so its low count
    // cannot get it deleted in the same step.
    EXPECT_EQ(s.countOf({5}), 1);
  }
}

}  // namespace
}  // namespace skarnel
