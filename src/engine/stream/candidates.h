// A batch's candidates (the miner on the batch, cut by the running error)
// and the pruning of one size of the window store.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/base/log.h"
#include "engine/itemset_pool.h"
#include "engine/miner/first_pass.h"
#include "engine/miner/fp_tree.h"
#include "engine/store_pool.h"
#include "engine/stream/stream_settings.h"
#include "engine/transactions.h"

namespace skarnel {

// How findPotentialFrequent hands over the candidates of sizes 2 and up.
enum class CandidateForm {
  listed,  // as entries, in BatchCandidates::perSize
  pooled,  // as their batch pools, in BatchCandidates::pools, made from the miner's lists without
           // an entry for each (perSize holds size 1 alone, the larger sizes' arrays empty)
};

struct BatchCandidates {
  std::vector<EntryArray> perSize;  // expectedK arrays, items ascending, non-increasing counts
  // CandidateForm::pooled: by size index, the batch pool of each size from 2
  // (entry 0 empty): poolFrom of what perSize would list. Empty otherwise.
  std::vector<FlatPool> pools;
  FirstPass firstPass;  // the batch miner run's first pass (for the batch tree)
  FPTree tree{0};       // its main tree, the same as the batch tree built from firstPass
  int32_t N = 0;        // the batch miner run's K
  // Size-1 candidates of count 0 after those of perSize[0], not listed:
  // 0, or every one of forEachZeroSizeOneResult(firstPass, 0) (the declared
  // items that do not occur, when fewer items occur than N).
  int64_t sizeOneZeros = 0;
};

// Runs the miner (its tokens from settings.miner) on `batch` with K' = kd[expectedK-1] x 1000 (formed wide and
// saturated at INT32_MAX; the miner lowers it to numItem), sorts the items of
// every result ascending and cuts every size (cutCandidates), handing the
// sizes from 2 over as `form` says (the same candidates either way). Writes
// "  Finding potential frequ....\n" and the cut lines to both streams.
// Returns the miner run's first pass, main tree and N for the batch tree. Throws the
// miner's RunErrors. REQUIRES: kd has expectedK entries, all >= 1.
// `beforeMinerRun`, when given, is called just before the miner re-reads the
// configuration (after the first line).
BatchCandidates findPotentialFrequent(const BatchSettings& settings, const TransactionBlock& batch,
                                      const std::vector<int32_t>& kd, Log& log,
                                      const std::function<void()>& beforeMinerRun = {},
                                      CandidateForm form = CandidateForm::listed);

// The batch pool of every size (poolFrom, or the one made already), the
// size-1 one holding the unlisted zero candidates too, in their order.
// Leaves c.perSize and c.pools empty.
std::vector<FlatPool> batchPools(BatchCandidates& c);
// The size-1 one alone: poolFrom of the `listed` candidates followed by the
// zero candidates of `pass` (forEachZeroSizeOneResult, from its held
// results on), those unlisted (UnlistedZeros: the declared items that do not
// occur). REQUIRES: `listed` are the pass's held results and the pass has
// zero candidates (a sparse pass whose results reach the zero supports).
FlatPool sizeOnePool(EntryArray&& listed, const FirstPass& pass);

// The cut of every size of the miner's results over a batch of L transactions:
// a size with fewer than kd[i] results keeps them all silently; otherwise the
// results whose count is at least the cut count are kept, with the two lines
// "    cutThresholdCount: ..." and "    no. of itemsets stored in batch ...".
// The cut count is roundUp((v/L - 2 err) L) clamped at 0, v the kd[i]-th
// count and err the running error of v/L over L transactions. Kept results
// keep their order. REQUIRES: kd.size() >= results.size(), counts of each
// size non-increasing.
void cutCandidates(std::vector<EntryArray>& results, const std::vector<int32_t>& kd, int32_t L, double sigma, Log& log);
// The same, size 1 being results[0] followed by `sizeOneZeros` results of
// count 0 (set to 0 when the cut drops them).
void cutCandidates(std::vector<EntryArray>& results, int64_t& sizeOneZeros, const std::vector<int32_t>& kd, int32_t L,
                   double sigma, Log& log);

// Drops every entry whose count is below `threshold` (signed), keeping the
// order of the survivors in each bucket; a bucket left empty is released.
void removeInfrequent(StorePool& pool, int32_t threshold);

// What the pruning of every size of the window store works with: fixed for
// the run, borrowed from its holder.
struct PruningBounds {
  std::span<const int32_t> n0;  // n0[size-1]: entries the size holds before it is pruned
  int32_t kd = 0;               // the kd-th largest count sets the support estimate
  double sigma = 0;             // confidence of the running error
};

// Prunes the pool (of size `size`) when it holds more than bounds.n0[size-1] entries
// (else prints and changes nothing): pruneBySupport, which updates
// supportThreshold[size-1]. `index` is the index of the batch's last
// transaction.
void removePotentialInfrequent(StorePool& pool, int32_t index, const PruningBounds& bounds,
                               std::vector<double>& supportThreshold, Log& log);

// The pruning itself (shared with the per-transaction update): the kd-th
// count, the new support estimate (into `supportThreshold`, the size's), the
// threshold with its eight fragments on both streams, removeInfrequent.
// REQUIRES: bounds.n0 has at least pool.size() entries.
void pruneBySupport(StorePool& pool, int32_t index, const PruningBounds& bounds, double& supportThreshold, Log& log);

}  // namespace skarnel
