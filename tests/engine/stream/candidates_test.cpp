/*
 * Tests how a batch's mined itemsets become candidates and how an overfull store is pruned. Both
 * use one bound: a count at a chosen rank gives a support, twice the running error is taken off,
 * and the result is rounded up and clamped at 0. The first tests feed hand-built entry lists and
 * pools to the cut and the removal, and compare surviving counts, order and the exact text on both
 * log streams. The fixture tests write a configuration and data file, run findPotentialFrequent,
 * and hold its listed and pooled forms against the whole miner result, sorted first and cut
 * afterwards.
 */
#include "engine/stream/candidates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/miner/bomo.h"
#include "engine/stream/selection.h"
#include "support/batch_fixture.h"
#include "support/captured_log.h"
#include "support/config_text.h"
#include "support/files.h"
#include "support/test_util.h"

namespace skarnel {
namespace {

using testing::CapturedLog;

// The confidence as the program holds it: parsed as a float, then widened.
const double kSigma = static_cast<double>(0.1f);

// Ids run on across entries, so entries with equal counts still hold different itemsets: counts
// {60, 60} with size 2 give {0, 1} and {2, 3}. Tests that check order rely on this.
EntryArray entriesWithCounts(const std::vector<int32_t>& counts, int32_t size = 1) {
  EntryArray entries;
  int32_t id = 0;
  for (int32_t c : counts) {
    ItemsetEntry& e = entries.emplace_back();
    e.size = entrySize(size);
    for (int32_t k = 0; k < size; ++k) e.items.push_back(id++);
    e.count = c;
  }
  return entries;
}

std::vector<int32_t> countsOf(const EntryArray& entries) {
  std::vector<int32_t> counts;
  for (const ItemsetEntry& e : entries) counts.push_back(e.count);
  return counts;
}

// One call of cutCandidates for a single size. kd is a rank counted from 1: with counts {90, 60,
// 40, ...} and kd 2 the cut is derived from 60.
struct CutRow {
  const char* name;
  std::vector<int32_t> counts;  // one size's results, non-increasing
  int32_t kd;
  std::vector<int32_t> kept;
  std::string lines;  // on both streams
};

// Trace of the first row: 60 / 1000 is 0.06, the running error is 0.018951, and (0.06 - 2 x
// 0.018951) x 1000 is 22.0986, so the cut is 23. A count equal to the cut stays and 22 goes. With
// kd-th count 8 the same steps give about -5.84, which roundUp turns into -4 and the clamp into 0.
TEST(CandidatesTest, CutTable) {
  const std::vector<CutRow> rows = {
      {"kd-th count 60 over 1000: cut 23",
       {90, 60, 40, 23, 22, 1},
       2,
       {90, 60, 40, 23},
       "    cutThresholdCount: 23 (Size 1)\n    no. of itemsets stored in batch (Size 1):4\n"},
      {"kd-th count 8: roundUp -4, clamped to 0, count 0 kept",
       {9, 8, 8, 0},
       2,
       {9, 8, 8, 0},
       "    cutThresholdCount: 0 (Size 1)\n    no. of itemsets stored in batch (Size 1):4\n"},
      {"exactly kd results",
       {60, 60},
       2,
       {60, 60},
       "    cutThresholdCount: 23 (Size 1)\n    no. of itemsets stored in batch (Size 1):2\n"},
      {"fewer results than kd: all kept, silent", {60, 5}, 3, {60, 5}, ""},
      {"no results: silent", {}, 1, {}, ""},
  };
  for (const CutRow& row : rows) {
    // Puts the row's name into each failure message, as the expectations below are shared by the
    // whole table.
    SCOPED_TRACE(row.name);
    CapturedLog log;
    std::vector<EntryArray> results{entriesWithCounts(row.counts)};
    cutCandidates(results, {row.kd}, 1000, kSigma, log.log());
    EXPECT_EQ(countsOf(results[0]), row.kept);
    EXPECT_EQ(log.out(), row.lines);
    EXPECT_EQ(log.debug(), row.lines);
  }
}

// Size 1 has two results for a kd of 3, so it is left whole without a line. Size 2 takes its cut
// of 23 from its first count, 60, and loses 22 and 3. Size 3 is empty and must be passed over
// before a kd-th count is read.
TEST(CandidatesTest, CutEverySizeOnItsOwnKdAndKeepsOrder) {
  CapturedLog log;
  std::vector<EntryArray> results{entriesWithCounts({100, 61}), entriesWithCounts({60, 60, 22, 3}, 2),
                                  entriesWithCounts({}, 3)};
  // The items are copied before the call, because cutCandidates changes results in place. Both
  // survivors have count 60, so the counts alone could not show that they had swapped places.
  const std::vector<std::vector<int32_t>> before{results[1][0].items, results[1][1].items};
  cutCandidates(results, {3, 1, 1}, 1000, kSigma, log.log());
  EXPECT_EQ(countsOf(results[0]), (std::vector<int32_t>{100, 61}));
  EXPECT_EQ(countsOf(results[1]), (std::vector<int32_t>{60, 60}));
  EXPECT_EQ(results[1][0].items, before[0]);
  EXPECT_EQ(results[1][1].items, before[1]);
  EXPECT_TRUE(results[2].empty());
  const std::string lines = "    cutThresholdCount: 23 (Size 2)\n    no. of itemsets stored in batch (Size 2):2\n";
  EXPECT_EQ(log.out(), lines);
  EXPECT_EQ(log.debug(), lines);
}

// A store of `size` whose itemsets sit in the given buckets, the k-th of a
// bucket holding `size` times the id bucket + k x noOfSlot.
StorePool poolOf(const std::vector<std::pair<int32_t, int32_t>>& bucketAndCount, int32_t size = 1) {
  StorePool pool(size);
  // Counts the itemsets already put into each bucket, so that a second one in bucket 3 gets id 3 +
  // noOfSlot instead of repeating id 3. Bucket numbers must lie in 0 to noOfSlot - 1, since they
  // index this vector directly.
  std::vector<int32_t> used(noOfSlot, 0);
  for (auto [bucket, count] : bucketAndCount) {
    const int32_t id = bucket + used[bucket]++ * noOfSlot;
    pool.bucket(bucket).append(std::vector<int32_t>(static_cast<size_t>(size), id), count, 1);
  }
  return pool;
}

std::vector<int32_t> bucketCounts(const StorePool& pool, int32_t bucket) {
  return countsOf(pool.entries().buckets[bucket]);
}

// The first id of itemset k of bucket b.
int32_t firstId(const StorePool& pool, int32_t b, size_t k) {
  std::vector<int32_t> room;
  return pool.bucket(b).ids(k, room)[0];
}

// With threshold 3, bucket 3 goes from {5, 1, 9, 5} to {5, 9, 5}, bucket 8 loses both of its
// itemsets and bucket 20 keeps its 7, which leaves 3 + 0 + 1 = 4 entries.
TEST(CandidatesTest, RemoveInfrequentKeepsOrderAndEmptiesBuckets) {
  StorePool pool = poolOf({{3, 5}, {3, 1}, {3, 9}, {3, 5}, {8, 2}, {8, 1}, {20, 7}});
  // Read before the removal, while the survivors still sit at places 0, 2 and 3; afterwards they
  // are expected at 0, 1 and 2. The ids are needed because two survivors share the count 5.
  const std::vector<int32_t> survivorIds{firstId(pool, 3, 0), firstId(pool, 3, 2), firstId(pool, 3, 3)};
  removeInfrequent(pool, 3);
  EXPECT_EQ(bucketCounts(pool, 3), (std::vector<int32_t>{5, 9, 5}));
  EXPECT_EQ(firstId(pool, 3, 0), survivorIds[0]);
  EXPECT_EQ(firstId(pool, 3, 1), survivorIds[1]);
  EXPECT_EQ(firstId(pool, 3, 2), survivorIds[2]);
  EXPECT_TRUE(pool.bucket(8).empty());
  EXPECT_EQ(bucketCounts(pool, 20), (std::vector<int32_t>{7}));
  EXPECT_EQ(pool.totalEntries(), 4);
}

// An entry goes when its count is below the threshold, not when it equals it, so a clamped
// threshold of 0 removes nothing, not even itemsets with count 0.
TEST(CandidatesTest, RemoveInfrequentWithThresholdZeroKeepsCountZero) {
  StorePool pool = poolOf({{1, 0}, {1, 4}, {2, 0}});
  removeInfrequent(pool, 0);
  EXPECT_EQ(pool.totalEntries(), 3);
}

// One call of removePotentialInfrequent on a pool of a single size. n0 is the cap for that size,
// kd the rank of the count that sets the threshold, after the number of entries left, and
// supportThreshold the value stored for that size, which is the kd-th count over the transactions
// read, before the error is taken off.
struct PruneRow {
  const char* name;
  std::vector<std::pair<int32_t, int32_t>> entries;  // bucket, count
  int32_t size;
  int32_t n0;
  int32_t kd;
  std::string lines;  // on both streams
  int64_t after;
  double supportThreshold;
};

// In the first row the 2nd highest count is 50, so the support is 0.05 and the error 0.017308. The
// printed fraction is 0.05 - 2 x 0.017308 = 0.0154, which over 1000 transactions is 15.38 and
// rounds up to 16; 15 and 10 go and three entries stay. The other rows clamp a negative threshold
// to 0 and keep everything, so a pool can still be above its cap after pruning.
TEST(CandidatesTest, PruneTable) {
  const std::vector<PruneRow> rows = {
      {"K-th count 50: threshold 16 before and after",
       {{4, 60}, {4, 15}, {9, 50}, {9, 20}, {100, 10}},
       2,
       4,
       2,
       "  No 999: Deleting infreq. itemsets (Size 2)... support (in Fraction) = 0.0154\n"
       "                   threshold: 16 (before) 16 (after)\n"
       "                    noOfEntry = 5  and  n0 = 4\n"
       "                    supportThreshold:0.050000\n"
       "                    running error 0.017308\n"
       "                    noOfEntry (after) = 3  and  n0 = 4\n",
       3,
       0.05},
      {"K-th count 5: -4 before, 0 after, count 0 kept",
       {{4, 7}, {4, 0}, {9, 5}, {9, 1}},
       1,
       3,
       2,
       "  No 999: Deleting infreq. itemsets (Size 1)... support (in Fraction) = -0.0059\n"
       "                   threshold: -4 (before) 0 (after)\n"
       "                    noOfEntry = 4  and  n0 = 3\n"
       "                    supportThreshold:0.005000\n"
       "                    running error 0.005473\n"
       "                    noOfEntry (after) = 4  and  n0 = 3\n",
       4,
       0.005},
      {"fewer positive counts than kd: the smallest positive count is the K-th",
       {{4, 50}, {5, 0}, {6, 12}},
       3,
       2,
       10,
       "  No 999: Deleting infreq. itemsets (Size 3)... support (in Fraction) = -0.0050\n"
       "                   threshold: -3 (before) 0 (after)\n"
       "                    noOfEntry = 3  and  n0 = 2\n"
       "                    supportThreshold:0.012000\n"
       "                    running error 0.008479\n"
       "                    noOfEntry (after) = 3  and  n0 = 2\n",
       3,
       0.012},
  };
  for (const PruneRow& row : rows) {
    SCOPED_TRACE(row.name);
    CapturedLog log;
    StorePool pool = poolOf(row.entries, row.size);
    // The other sizes get a cap of 1000, far above the pool's few entries. Were the cap looked up
    // under the wrong size, no pruning would start and the expected lines would be missing.
    std::vector<int32_t> n0(3, 1000);
    n0[row.size - 1] = row.n0;
    // -1 cannot come from a count over a number of transactions, so an element that still holds it
    // was not written. The loop at the end uses this to check that only the pool's own size is
    // updated.
    std::vector<double> supportThreshold(3, -1.0);
    // 999 is the number of the current transaction counted from 0, so 1000 have been read; that is
    // the divisor behind 50 / 1000 = 0.05.
    removePotentialInfrequent(pool, 999, {n0, row.kd, kSigma}, supportThreshold, log.log());
    EXPECT_EQ(log.out(), row.lines);
    EXPECT_EQ(log.debug(), row.lines);
    EXPECT_EQ(pool.totalEntries(), row.after);
    EXPECT_NEAR(supportThreshold[row.size - 1], row.supportThreshold, 1e-12);
    for (int32_t s = 1; s <= 3; ++s)
      if (s != row.size) {
        EXPECT_EQ(supportThreshold[s - 1], -1.0);
      }
  }
}

// Pruning starts only when the entries outnumber the cap. Three entries with a cap of 3 stay, even
// the one with count 1, nothing is logged and the earlier support threshold of 0.25 is kept.
TEST(CandidatesTest, PoolAtItsCapIsLeftAlone) {
  CapturedLog log;
  StorePool pool = poolOf({{4, 60}, {4, 1}, {9, 50}});
  std::vector<double> supportThreshold{0.25};
  const std::vector<int32_t> n0{3};
  removePotentialInfrequent(pool, 999, {n0, 1, kSigma}, supportThreshold, log.log());
  EXPECT_EQ(log.out(), "");
  EXPECT_EQ(log.debug(), "");
  EXPECT_EQ(pool.totalEntries(), 3);
  EXPECT_EQ(supportThreshold[0], 0.25);
}

// Five entries exceed the cap of 2. The highest count is 70, so the support is 0.07, the error
// about 0.0205 and the threshold 30. That leaves 60 and 70, and bucket 9 must end up empty rather
// than hold stale entries.
TEST(CandidatesTest, PruneAboveCapEmptiesBuckets) {
  CapturedLog log;
  StorePool pool = poolOf({{4, 60}, {4, 1}, {9, 2}, {9, 3}, {50, 70}});
  std::vector<double> supportThreshold{0.0};
  const std::vector<int32_t> n0{2};
  removePotentialInfrequent(pool, 999, {n0, 1, kSigma}, supportThreshold, log.log());
  EXPECT_EQ(bucketCounts(pool, 4), (std::vector<int32_t>{60}));
  EXPECT_TRUE(pool.bucket(9).empty());
  EXPECT_EQ(bucketCounts(pool, 50), (std::vector<int32_t>{70}));
  EXPECT_NE(log.out().find("noOfEntry (after) = 2  and  n0 = 2\n"), std::string::npos);
  EXPECT_EQ(log.out(), log.debug());
}

// findPotentialFrequent end to end, through the miner: a configuration and a
// data file in a scratch folder.
class PotentialFrequentTest : public ::testing::Test {
 protected:
  // Writes the configuration (K, expectedK, numItem) and the transactions.
  Params writeInputs(int32_t K, int32_t expectedK, int32_t numItem, const testing::Transactions& transactions) {
    dir_.write("data.txt", testing::dataText(transactions));
    // K, expectedK and numItem written here must equal the fields set on params below:
    // expectSameAsWholeResultCut mines once with settings taken from params and once from the
    // file, and the two runs are comparable only if they agree.
    dir_.write("config.txt",
               e2e::configText({std::to_string(K), std::to_string(expectedK), "0.01", std::to_string(numItem),
                                std::to_string(transactions.size()), "0.5", (dir_ / "data.txt").string(),
                                (dir_ / "tree.txt").string(), (dir_ / "out.txt").string()}));
    Params params;
    params.configFile = (dir_ / "config.txt").string();
    params.config = readMinerConfig(params.configFile);  // what start-up read: the miner checks it
    params.config.N = K;
    params.config.expectedK = expectedK;
    params.config.numItem = numItem;
    params.sigma = kSigma;
    return params;
  }

  // GoogleTest builds a new fixture object for each test, so tests do not share this folder.
  // Within one test each writeInputs call uses the same file names, so Params should be used up
  // before the next call.
  e2e::TempDir dir_;
};

TEST_F(PotentialFrequentTest, MinesSortsAndCutsTheBatch) {
  testing::Transactions transactions;
  // Transaction t holds (7t) mod 10, one of 9, 8 and 7, and in every fourth one also 4; t = 8
  // gives 6, 7 and 4. Item 9 comes from 67 transactions by t mod 3 and 20 by t mod 10, with 6 in
  // both, hence its count of 81 below.
  for (int32_t t = 0; t < 200; ++t) {
    std::vector<int32_t> items{(t * 7) % 10, 9 - (t % 3)};
    if (t % 4 == 0) items.push_back(4);
    // unique drops only neighbouring duplicates, so the sort has to come first; t = 27 would
    // otherwise hold 9 twice. The reversal then hands over descending items, while the results are
    // expected in ascending order.
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    std::reverse(items.begin(), items.end());
    transactions.push_back(items);
  }
  const Params params = writeInputs(2, 3, 10, transactions);
  const TransactionBlock batch = testing::makeBlock(10, transactions);
  // kd x 1000 overflows 32 bits for the last size: K' saturates, N = numItem.
  const std::vector<int32_t> kd{3, 2, std::numeric_limits<int32_t>::max() / 1000 + 1};
  CapturedLog log;
  const BatchCandidates c = findPotentialFrequent(batchSettingsOf(params), batch, kd, log.log());
  EXPECT_EQ(c.N, 10);
  EXPECT_EQ(c.firstPass.support1, pass1(batch, 10, 3, 10).support1);
  ASSERT_EQ(c.perSize.size(), 3u);
  // Size 1: the 3rd count is 79 over 200 transactions, cut 36.
  ASSERT_EQ(c.perSize[0].size(), 4u);
  const std::vector<std::pair<int32_t, int32_t>> size1{{9, 81}, {8, 80}, {7, 79}, {4, 60}};
  for (size_t e = 0; e < size1.size(); ++e) {
    EXPECT_EQ(c.perSize[0][e].items, std::vector<int32_t>{size1[e].first});
    EXPECT_EQ(c.perSize[0][e].count, size1[e].second);
  }
  // Size 2: the 2nd count gives a negative cut, clamped to 0; size 3 has
  // fewer results than its kd and is kept whole, silently.
  const std::string lines =
      "  Finding potential frequ....\n"
      "    cutThresholdCount: 36 (Size 1)\n"
      "    no. of itemsets stored in batch (Size 1):4\n"
      "    cutThresholdCount: 0 (Size 2)\n"
      "    no. of itemsets stored in batch (Size 2):" +
      std::to_string(c.perSize[1].size()) + "\n";
  EXPECT_EQ(log.out(), lines);
  EXPECT_EQ(log.debug(), lines);
  // Checks each result independently of the miner: its ids ascend, its count equals a direct count
  // over the transactions, and counts never rise along a size, which the cut needs to find the
  // kd-th count by position.
  for (size_t i = 0; i < c.perSize.size(); ++i) {
    SCOPED_TRACE(i);
    const EntryArray& size = c.perSize[i];
    for (size_t e = 0; e < size.size(); ++e) {
      EXPECT_TRUE(std::is_sorted(size[e].items.begin(), size[e].items.end()));
      EXPECT_EQ(size[e].count, testing::bruteForceCount(transactions, size[e].items));
      if (e > 0) {
        EXPECT_GE(size[e - 1].count, size[e].count);
      }
    }
  }
}

// The candidates of `c` listed, size 1 with its unlisted zero candidates.
std::vector<EntryArray> listedCandidates(const BatchCandidates& c) {
  // Works on a copy, so c itself stays without the zeros. They are appended behind the listed
  // entries, which keeps the counts non-increasing because no count is below 0.
  std::vector<EntryArray> listed = c.perSize;
  if (c.sizeOneZeros > 0)
    forEachZeroSizeOneResult(c.firstPass, 0, [&](int32_t id, int32_t) { addEntry(listed[0], {&id, 1}, 1, 0); });
  return listed;
}

// The candidates made pooled: the same lines as listed, sizes from 2 held
// only as pools, and the batch pools of the listed candidates.
void expectPooledAsListed(const Params& params, const TransactionBlock& batch, const std::vector<int32_t>& kds,
                          const CapturedLog& made, BatchCandidates& listed, const std::string& where) {
  CapturedLog log;
  BatchCandidates pooled =
      findPotentialFrequent(batchSettingsOf(params), batch, kds, log.log(), {}, CandidateForm::pooled);
  EXPECT_EQ(log.out(), made.out()) << where;
  EXPECT_EQ(log.debug(), made.debug()) << where;
  ASSERT_EQ(pooled.perSize.size(), listed.perSize.size()) << where;
  EXPECT_EQ(testing::itemsOf(pooled.perSize[0]), testing::itemsOf(listed.perSize[0])) << where;
  EXPECT_EQ(pooled.sizeOneZeros, listed.sizeOneZeros) << where;
  // Size 1 is left out because it stays listed in the pooled form too and was compared above.
  for (size_t s = 1; s < pooled.perSize.size(); ++s) EXPECT_TRUE(pooled.perSize[s].empty()) << where << " size " << s;
  const std::vector<FlatPool> fromPools = batchPools(pooled);
  const std::vector<FlatPool> fromListed = batchPools(listed);
  for (size_t s = 0; s < fromListed.size(); ++s) {
    // size() is the length of the itemsets in a pool, not their number; the entries themselves are
    // compared through flatText.
    EXPECT_EQ(fromPools[s].size(), fromListed[s].size()) << where << " size " << s;
    ASSERT_EQ(testing::flatText(fromPools[s]), testing::flatText(fromListed[s])) << where << " size " << s;
  }
}

// The candidates and lines of findPotentialFrequent against the whole miner
// result cut afterwards, listed and pooled.
void expectSameAsWholeResultCut(const Params& params, const TransactionBlock& batch, const std::vector<int32_t>& kds,
                                const std::string& where) {
  CapturedLog made;
  BatchCandidates candidates = findPotentialFrequent(batchSettingsOf(params), batch, kds, made.log());
  const std::vector<EntryArray> listed = listedCandidates(candidates);
  CapturedLog whole;
  whole.log().both("  Finding potential frequ....\n");
  // The reference run asks the miner for kds.back() x 1000 results. The product is plain 32-bit
  // arithmetic here, so callers must pass a small last kd; the ones in use go up to 15, giving
  // 15000.
  MinerResult mined = processBOMO(params.configFile, batch, kds.back() * 1000, params.config.expectedK);
  // Sorting has to come before the cut: the entries are compared place by place with candidates
  // that findPotentialFrequent has already put in order.
  sortItemOrder(mined.perSize);
  cutCandidates(mined.perSize, kds, batch.size(), params.sigma, whole.log());
  EXPECT_EQ(made.out(), whole.out()) << where;
  ASSERT_EQ(listed.size(), mined.perSize.size()) << where;
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(testing::itemsOf(listed[i]), testing::itemsOf(mined.perSize[i])) << where << " size " << i;
    // The item comparison above does not stop the function when it fails, so the loop is bounded
    // by the shorter list to avoid reading past its end.
    for (size_t e = 0; e < std::min(listed[i].size(), mined.perSize[i].size()); ++e)
      EXPECT_EQ(listed[i][e].count, mined.perSize[i][e].count) << where << " size " << i;
  }
  expectPooledAsListed(params, batch, kds, made, candidates, where);
}

// Windows of real data (long transactions, many ties at low counts): the
// result lists store nothing below the candidate cut, and the candidates are
// those of the whole result cut afterwards.
TEST_F(PotentialFrequentTest, ResultsBelowTheCandidateCutAreNotStored) {
  struct Window {
    const char* file;
    int32_t numItem;
    int32_t count;
  };
  const Window windows[] = {
      {"kosarak36k.txt", 17034, 600}, {"retail.txt", 16470, 1000}, {"accidents10k.txt", 310, 200}};
  for (const Window& w : windows) {
    const TransactionBlock batch =
        readRange(std::string(SKARNEL_FIXTURES) + "/windows/" + w.file, w.numItem, 0, w.count, "cannot open\n", 1);
    // The window is copied out of the block because writeInputs needs plain transactions for the
    // data file that the reference run's configuration names.
    testing::Transactions transactions;
    for (int32_t t = 0; t < batch.size(); ++t) transactions.emplace_back(batch[t].begin(), batch[t].end());
    for (int32_t kd : {2, 15}) {
      const Params params = writeInputs(2, 3, w.numItem, transactions);
      expectSameAsWholeResultCut(params, batch, std::vector<int32_t>(3, kd),
                                 std::string(w.file) + " kd " + std::to_string(kd));
    }
  }
}

// The size-1 results below the cut are never made, with few or very many
// declared items: the candidates and the lines are those of the whole result
// cut afterwards.
TEST_F(PotentialFrequentTest, SizeOneResultsBelowTheCutAreNotMade) {
  std::mt19937 rng(8080);
  for (int round = 0; round < 120; ++round) {
    // Four of the 120 rounds (0, 30, 60 and 90) declare more than kDenseFirstPassItems items.
    // Their ids are multiplied by 1009, so the few that occur lie far apart.
    const bool huge = round % 30 == 0;
    const int32_t used = 2 + static_cast<int32_t>(rng() % 30);
    const int32_t numItem = huge ? kDenseFirstPassItems + 5 : used + static_cast<int32_t>(rng() % 40);
    testing::Transactions transactions;
    const auto count = 5 + static_cast<int32_t>(rng() % 60);
    for (int32_t t = 0; t < count; ++t) {
      std::set<int32_t> items;
      // The length never exceeds the number of distinct ids that can be drawn, so the loop filling
      // the set can always finish. The nested draw favours low ids: with used = 2, id 0 comes up
      // three times in four. This gives uneven supports for the cut to separate.
      const auto length = 1 + static_cast<int32_t>(rng() % std::min(used, 6));
      while (static_cast<int32_t>(items.size()) < length)
        items.insert(static_cast<int32_t>(rng() % (1 + rng() % used)) * (huge ? 1009 : 1));
      transactions.emplace_back(items.begin(), items.end());
    }
    const int32_t expectedK = 1 + static_cast<int32_t>(rng() % 3);
    const auto kd = static_cast<int32_t>(1 + rng() % 4);
    const std::vector<int32_t> kds(static_cast<size_t>(expectedK), kd);
    const Params params = writeInputs(2, expectedK, numItem, transactions);
    expectSameAsWholeResultCut(params, testing::makeBlock(numItem, transactions), kds,
                               "round " + std::to_string(round));
  }
}

// Fewer items occur than the batch miner's K under many declared items, with
// a kd above the occurring items (a size-1 cut of 0): every declared item is
// a candidate, those of count 0 unlisted. The candidates and lines are those
// of the whole result cut afterwards, the batch pools those of every
// candidate listed (bucket contents, marks and each candidate's place).
TEST_F(PotentialFrequentTest, UnlistedZeroCandidatesFillTheBatchPool) {
  std::mt19937 rng(2612);
  for (const int32_t numItem : {70000, 100003, kDenseFirstPassItems + 5}) {
    testing::Transactions transactions;
    // Five transactions of four items leave at most 20 items occurring, far below the miner's K of
    // 15 x 1000. The size-1 cut is 0 whatever the kd-th count: even 5 of 5 gives 1 - 2 x 0.9993,
    // which is negative and gets clamped. Spacing the ids by numItem / 40 keeps them in range, the
    // highest being 39 x 1750 = 68250 for 70000.
    for (int32_t t = 0; t < 5; ++t) {
      std::set<int32_t> items;
      while (items.size() < 4) items.insert(static_cast<int32_t>(rng() % 40) * (numItem / 40));
      transactions.emplace_back(items.begin(), items.end());
    }
    const std::string where = "numItem " + std::to_string(numItem);
    const std::vector<int32_t> kds{15, 15};
    const Params params = writeInputs(2, 2, numItem, transactions);
    const TransactionBlock batch = testing::makeBlock(numItem, transactions);
    expectSameAsWholeResultCut(params, batch, kds, where);

    CapturedLog log;
    BatchCandidates c = findPotentialFrequent(batchSettingsOf(params), batch, kds, log.log());
    // Guards the test itself: without unlisted zeros the pool comparison below would not reach the
    // case it is for. Listed and unlisted size-1 candidates must then add up to every declared
    // item.
    ASSERT_GT(c.sizeOneZeros, 0) << where;
    EXPECT_EQ(static_cast<int64_t>(c.perSize[0].size()) + c.sizeOneZeros, numItem) << where;
    // The listed copy is made before batchPools is given c, so the expected pools do not depend on
    // what that call does to it.
    std::vector<EntryArray> listed = listedCandidates(c);
    std::vector<FlatPool> pools = batchPools(c);
    ASSERT_EQ(pools.size(), listed.size()) << where;
    for (size_t s = 0; s < pools.size(); ++s) {
      const auto size = static_cast<int32_t>(s + 1);
      // Moves the entries out, so listed[s] must not be read after this. The expected pool is
      // built from all candidates in listed order, zeros last, and the text comparison therefore
      // also checks each candidate's place.
      const FlatPool expected = poolFrom(std::move(listed[s]), size);
      EXPECT_EQ(pools[s].size(), size) << where;
      ASSERT_EQ(testing::flatText(pools[s]), testing::flatText(expected)) << where << " size " << s;
    }
  }
}

}  // namespace
}  // namespace skarnel
