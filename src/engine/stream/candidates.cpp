#include "engine/stream/candidates.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <span>
#include <unordered_map>

#include "engine/miner/bomo.h"
#include "engine/stream/bounds.h"
#include "engine/stream/selection.h"

namespace skarnel {

namespace {

// The miner's K on a batch: 1000 results per tracked itemset.
constexpr int64_t kBatchKFactor = 1000;

// kd x 1000 formed wide; a value beyond the 32-bit range saturates (the miner
// lowers its K to numItem anyway).
int32_t batchMinerK(int32_t kd) {
  const int64_t k = static_cast<int64_t>(kd) * kBatchKFactor;
  return static_cast<int32_t>(std::min<int64_t>(k, std::numeric_limits<int32_t>::max()));
}

// Keeps the entries whose count is at least `threshold`, in their order.
void keepAtLeast(EntryArray& entries, int32_t threshold) {
  std::erase_if(entries, [threshold](const ItemsetEntry& e) { return e.count < threshold; });
}

int32_t entryCount(const ItemsetPool& pool) { return static_cast<int32_t>(totalEntries(pool)); }

// The supports of the batch's items that occur, largest first.
std::vector<int32_t> occurringSupports(const TransactionBlock& batch) {
  std::unordered_map<int32_t, int32_t> byItem;
  for (int32_t id : batch.items) ++byItem[id];
  std::vector<int32_t> supports;
  supports.reserve(byItem.size());
  for (const auto& [id, support] : byItem) supports.push_back(support);
  std::sort(supports.begin(), supports.end(), std::greater<>());
  return supports;
}

// The count below which the cut drops every size-1 result, known before the
// miner runs: the size-1 results are the N largest supports with their ties
// (every item when the N-th is 0), and the cut reads the kd-th largest. Only
// the multiset of supports matters, not their order among ties. 0 when the
// cut keeps every result.
int32_t sizeOneCut(const TransactionBlock& batch, int32_t kPrime, int32_t kd, double sigma) {
  const std::vector<int32_t> supports = occurringSupports(batch);
  const auto h = static_cast<int64_t>(supports.size());
  const int64_t N = std::min(kPrime, batch.numItem);
  const int32_t nth = N <= h ? supports[static_cast<size_t>(N - 1)] : 0;
  const int64_t results =
      nth > 0 ? std::upper_bound(supports.begin(), supports.end(), nth, std::greater<>()) - supports.begin()
              : int64_t{batch.numItem};
  if (results < kd) return 0;
  const int32_t v = kd <= h ? supports[static_cast<size_t>(kd - 1)] : 0;
  return candidateCutCount(v, batch.size(), sigma);
}

}  // namespace

BatchCandidates findPotentialFrequent(const BatchSettings& settings, const TransactionBlock& batch,
                                      const std::vector<int32_t>& kd, Log& log,
                                      const std::function<void()>& beforeMinerRun) {
  const int32_t expectedK = settings.expectedK;
  const int32_t kPrime = batchMinerK(kd[expectedK - 1]);
  log.both("  Finding potential frequ....\n");
  // Size-1 results below the cut are never made: with many declared items
  // most have support 0, and the miner then keeps only the items that occur.
  // Nor are the larger results below the cut of the kd-th count so far.
  ResultFloor floor;
  floor.sizeOne = sizeOneCut(batch, kPrime, kd[0], settings.sigma);
  floor.kd = kd;
  floor.floorOf = [L = batch.size(), sigma = settings.sigma](int32_t v) { return candidateCutCount(v, L, sigma); };
  // The declared items that do not occur stay in the first pass's order
  // until the batch pool is made, not listed one entry each.
  floor.listZeros = false;
  if (beforeMinerRun) beforeMinerRun();
  MinerResult mined = processBOMO(settings.miner, batch, kPrime, expectedK, floor);
  int64_t zeros =
      sizeOneResultCount(mined.firstPass, floor.sizeOne) - heldSizeOneResults(mined.firstPass, floor.sizeOne);
  sortItemOrder(mined.perSize);
  cutCandidates(mined.perSize, zeros, kd, batch.size(), settings.sigma, log);
  return BatchCandidates{std::move(mined.perSize), std::move(mined.firstPass), std::move(mined.tree), mined.N, zeros};
}

// The zero candidates are held as ids, 4 bytes each, not entries, while the
// pool is made.
FlatPool sizeOnePool(EntryArray&& listed, const FirstPass& pass, int64_t zeros) {
  std::vector<int32_t> ids;
  ids.reserve(static_cast<size_t>(zeros));
  forEachZeroSizeOneResult(pass, 0, [&](int32_t id, int32_t) { ids.push_back(id); });
  const size_t n = listed.size();
  FlatPool made = FlatPool::inBucketOrder(
      1, n + ids.size(),
      [&](size_t k) {
        return k < n ? std::span<const int32_t>(listed[k].items) : std::span<const int32_t>(&ids[k - n], 1);
      },
      [&](size_t k) { return k < n ? listed[k].count : 0; });
  EntryArray().swap(listed);
  return made;
}

std::vector<FlatPool> batchPools(BatchCandidates& c) {
  std::vector<FlatPool> pools;
  pools.reserve(c.perSize.size());
  for (size_t s = 0; s < c.perSize.size(); ++s)
    pools.push_back(s == 0 && c.sizeOneZeros > 0 ? sizeOnePool(std::move(c.perSize[s]), c.firstPass, c.sizeOneZeros)
                                                 : poolFrom(std::move(c.perSize[s]), static_cast<int32_t>(s + 1)));
  return pools;
}

void cutCandidates(std::vector<EntryArray>& results, const std::vector<int32_t>& kd, int32_t L, double sigma,
                   Log& log) {
  int64_t none = 0;
  cutCandidates(results, none, kd, L, sigma, log);
}

void cutCandidates(std::vector<EntryArray>& results, int64_t& sizeOneZeros, const std::vector<int32_t>& kd, int32_t L,
                   double sigma, Log& log) {
  for (size_t i = 0; i < results.size(); ++i) {
    EntryArray& size = results[i];
    const auto s = static_cast<int32_t>(i + 1);
    const int64_t zeros = i == 0 ? sizeOneZeros : 0;  // after the listed ones
    if (static_cast<int64_t>(size.size()) + zeros < kd[i]) continue;
    const auto kth = static_cast<size_t>(kd[i] - 1);
    const int32_t cut = candidateCutCount(kth < size.size() ? size[kth].count : 0, L, sigma);
    log.both("    cutThresholdCount: %d (Size %d)\n", cut, s);
    keepAtLeast(size, cut);
    if (i == 0 && cut > 0) sizeOneZeros = 0;
    const int64_t kept = static_cast<int64_t>(size.size()) + (i == 0 ? sizeOneZeros : 0);
    log.both("    no. of itemsets stored in batch (Size %d):%d\n", s, static_cast<int32_t>(kept));
  }
}

void removeInfrequent(ItemsetPool& pool, int32_t threshold) {
  for (EntryArray& bucket : pool.buckets) {
    keepAtLeast(bucket, threshold);
    if (bucket.empty()) bucket.shrink_to_fit();
  }
}

void removePotentialInfrequent(ItemsetPool& pool, int32_t size, int32_t index, const PruningBounds& bounds,
                               std::vector<double>& supportThreshold, Log& log) {
  if (bounds.n0[size - 1] >= totalEntries(pool)) return;
  pruneBySupport(pool, size, index, bounds, supportThreshold[size - 1], log);
}

void pruneBySupport(ItemsetPool& pool, int32_t size, int32_t index, const PruningBounds& bounds,
                    double& supportThreshold, Log& log) {
  const int32_t n0OfSize = bounds.n0[size - 1];
  const int32_t total = entryCount(pool);
  const double seen = static_cast<double>(index) + 1;  // transactions read so far
  supportThreshold = find_KthFrequent(pool, bounds.kd) / seen;
  const double err = calculateRunningError(supportThreshold, bounds.sigma, index);
  const double support = supportThreshold - 2 * err;
  log.both("  No %d: Deleting infreq. itemsets (Size %d)...", index, size);
  log.both(" support (in Fraction) = %.4f\n", support);
  int32_t t = roundUp(support * seen);
  log.both("                   threshold: %d (before) ", t);
  t = std::max(t, 0);
  log.both("%d (after)\n", t);
  log.both("                    noOfEntry = %d  and  n0 = %d\n", total, n0OfSize);
  log.both("                    supportThreshold:%.6f\n", supportThreshold);
  log.both("                    running error %.6f\n", err);
  removeInfrequent(pool, t);
  log.both("                    noOfEntry (after) = %d  and  n0 = %d\n", entryCount(pool), n0OfSize);
}

}  // namespace skarnel
