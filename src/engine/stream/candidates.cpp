#include "engine/stream/candidates.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <span>

#include "engine/miner/bomo.h"
#include "engine/miner/first_pass.h"
#include "engine/miner/large_lists.h"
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

int32_t entryCount(const StorePool& pool) { return static_cast<int32_t>(pool.totalEntries()); }

// The supports of the batch's items that occur, largest first. Counted in
// one or two blocks, not a node per item: the batches made side by side
// share one allocator, and a node per item made them wait on its lock. By
// item id where the miner's first pass is (numItem entries), else from the
// ids sorted.
std::vector<int32_t> occurringSupports(const TransactionBlock& batch) {
  std::vector<int32_t> supports;
  if (batch.numItem <= denseFirstPassLimit(batch)) {
    std::vector<int32_t> byItem(static_cast<size_t>(batch.numItem), 0);
    for (int32_t id : batch.items) ++byItem[static_cast<size_t>(id)];
    for (int32_t support : byItem)
      if (support > 0) supports.push_back(support);
  } else {
    std::vector<int32_t> ids(batch.items);
    std::sort(ids.begin(), ids.end());
    for (auto run = ids.begin(); run != ids.end();) {
      const auto end = std::upper_bound(run, ids.end(), *run);
      supports.push_back(static_cast<int32_t>(end - run));
      run = end;
    }
  }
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

void logKept(int32_t size, int64_t kept, Log& log) {
  log.both("    no. of itemsets stored in batch (Size %d):%d\n", size, static_cast<int32_t>(kept));
}

// The cut count from the kd-th count of a size, with its line.
int32_t logCut(int32_t kthCount, int32_t size, int32_t L, double sigma, Log& log) {
  const int32_t cut = candidateCutCount(kthCount, L, sigma);
  log.both("    cutThresholdCount: %d (Size %d)\n", cut, size);
  return cut;
}

// The cut of one size's array, `zeros` results of count 0 after it (set to
// 0 when the cut drops them), as cutCandidates says.
void cutSize(EntryArray& results, int64_t& zeros, int32_t kd, int32_t size, int32_t L, double sigma, Log& log) {
  if (static_cast<int64_t>(results.size()) + zeros < kd) return;
  const auto kth = static_cast<size_t>(kd - 1);
  const int32_t cut = logCut(kth < results.size() ? results[kth].count : 0, size, L, sigma, log);
  keepAtLeast(results, cut);
  if (cut > 0) zeros = 0;
  logKept(size, static_cast<int64_t>(results.size()) + zeros, log);
}

// The count at `position` of the list's cut, in list order.
int32_t countAt(const LargeItemsetList& list, size_t position) {
  size_t k = 0;
  int32_t found = 0;
  list.visitCut([&](int32_t count, std::span<const int32_t>) {
    if (k++ == position) found = count;
  });
  return found;
}

// The leading results of the list's cut whose count is at least `cut` (its
// counts do not increase): those that keepAtLeast keeps.
size_t leadingAtLeast(const LargeItemsetList& list, int32_t cut) {
  size_t kept = 0;
  list.visitCut([&](int32_t count, std::span<const int32_t>) {
    if (count >= cut) ++kept;
  });
  return kept;
}

// `items` into the first items.size() places of `into`, ascending: each id
// is inserted as it is copied (an itemset holds a handful; a copy and then a
// sort would call the library twice per itemset).
void copyAscending(std::span<const int32_t> items, std::vector<int32_t>& into) {
  for (size_t i = 0; i < items.size(); ++i) {
    const int32_t id = items[i];
    size_t at = i;
    for (; at > 0 && into[at - 1] > id; --at) into[at] = into[at - 1];
    into[at] = id;
  }
}

// The batch pool of one size from 2 whose results are `list`'s cut (none
// when null), cut as cutCandidates cuts an array of them, with its lines:
// the leading results, their items sorted ascending.
FlatPool cutPool(const LargeItemsetList* list, int32_t kd, int32_t size, int32_t L, double sigma, Log& log) {
  const size_t results = list == nullptr ? 0 : list->cutSize();
  if (results == 0) return poolFrom(EntryArray(), size);
  size_t kept = results;
  if (static_cast<int64_t>(results) >= kd) {
    kept = leadingAtLeast(*list, logCut(countAt(*list, static_cast<size_t>(kd - 1)), size, L, sigma, log));
    logKept(size, static_cast<int64_t>(kept), log);
  }
  std::vector<int32_t> ascending(static_cast<size_t>(size));
  return FlatPool::fromVisits(size, kept, [&](auto add) {
    size_t k = 0;
    list->visitCut([&](int32_t count, std::span<const int32_t> items) {
      if (k++ >= kept) return;
      copyAscending(items, ascending);  // distinct ids: the order sortItemOrderEach gives
      add(std::span<const int32_t>(ascending), count);
    });
  });
}

}  // namespace

BatchCandidates findPotentialFrequent(const BatchSettings& settings, const TransactionBlock& batch,
                                      const std::vector<int32_t>& kd, Log& log,
                                      const std::function<void()>& beforeMinerRun, CandidateForm form) {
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
  floor.listLarger = form == CandidateForm::listed;
  if (beforeMinerRun) beforeMinerRun();
  MinerResult mined = processBOMO(settings.miner, batch, kPrime, expectedK, floor);
  int64_t zeros =
      sizeOneResultCount(mined.firstPass, floor.sizeOne) - heldSizeOneResults(mined.firstPass, floor.sizeOne);
  sortItemOrder(mined.perSize);
  std::vector<FlatPool> pools;
  if (form == CandidateForm::listed) {
    cutCandidates(mined.perSize, zeros, kd, batch.size(), settings.sigma, log);
  } else {
    pools.resize(mined.perSize.size());
    cutSize(mined.perSize[0], zeros, kd[0], 1, batch.size(), settings.sigma, log);
    for (int32_t d = 1; d < expectedK; ++d)
      pools[d] = cutPool(d < mined.listedSizes ? &mined.lists.list(d) : nullptr, kd[d], d + 1, batch.size(),
                         settings.sigma, log);
  }
  return BatchCandidates{std::move(mined.perSize), std::move(pools), std::move(mined.firstPass),
                         std::move(mined.tree),    mined.N,          zeros};
}

// The zero candidates follow the sparse pass's occurring ids (the held
// results) in its rank order: they are the other declared items, read from
// a copy of the order the pass leaves them in.
FlatPool sizeOnePool(EntryArray&& listed, const FirstPass& pass) {
  const int32_t held = heldSizeOneResults(pass, 0);
  auto order = std::make_shared<const ZeroOrder>(pass.zeroItems);
  UnlistedZeros unlisted(pass.zeroItems.size(), pass.sparseIds,
                         [order, held](const std::function<void(int32_t)>& fn) { order->forEachFrom(held, fn); });
  return FlatPool(poolFrom(std::move(listed), 1), std::move(unlisted));
}

std::vector<FlatPool> batchPools(BatchCandidates& c) {
  std::vector<FlatPool> pools;
  pools.reserve(c.perSize.size());
  for (size_t s = 0; s < c.perSize.size(); ++s) {
    if (s > 0 && !c.pools.empty())
      pools.push_back(std::move(c.pools[s]));
    else
      pools.push_back(s == 0 && c.sizeOneZeros > 0 ? sizeOnePool(std::move(c.perSize[s]), c.firstPass)
                                                   : poolFrom(std::move(c.perSize[s]), static_cast<int32_t>(s + 1)));
  }
  std::vector<FlatPool>().swap(c.pools);
  return pools;
}

void cutCandidates(std::vector<EntryArray>& results, const std::vector<int32_t>& kd, int32_t L, double sigma,
                   Log& log) {
  int64_t none = 0;
  cutCandidates(results, none, kd, L, sigma, log);
}

void cutCandidates(std::vector<EntryArray>& results, int64_t& sizeOneZeros, const std::vector<int32_t>& kd, int32_t L,
                   double sigma, Log& log) {
  int64_t none = 0;
  for (size_t i = 0; i < results.size(); ++i)
    cutSize(results[i], i == 0 ? sizeOneZeros : none, kd[i], static_cast<int32_t>(i + 1), L, sigma, log);
}

void removeInfrequent(StorePool& pool, int32_t threshold) {
  for (int32_t b = 0; b < noOfSlot; ++b) {
    StoreBucket& bucket = pool.bucket(b);
    bucket.keepIf([&](size_t k) { return bucket.count(k) >= threshold; });
  }
}

void removePotentialInfrequent(StorePool& pool, int32_t index, const PruningBounds& bounds,
                               std::vector<double>& supportThreshold, Log& log) {
  const int32_t size = pool.size();
  if (bounds.n0[size - 1] >= pool.totalEntries()) return;
  pruneBySupport(pool, index, bounds, supportThreshold[size - 1], log);
}

void pruneBySupport(StorePool& pool, int32_t index, const PruningBounds& bounds, double& supportThreshold, Log& log) {
  const int32_t size = pool.size();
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
