// The main tree that pattern growth alone reads: the range's transactions
// cut to the items whose support reaches the starting threshold T0.
//
// Why the growth finds the same on it: thresholds start at T0 and only rise,
// so an item of support below T0 never passes one. Such an item has a rank
// above every item that does (supports fall with the rank), so dropping it
// cuts only the tails of the rank-ordered paths: every node of a kept rank
// keeps its path, its count and its place in its chain, and the conditional
// bases of the kept entries are the same. The cut tree keeps every header
// entry, those of dropped items empty: the conditional counts are sorted
// over the same number of entries (the sort's order among equal counts
// depends on it), and the sweeps over the header meet the same entries, an
// empty one adding nothing as the dropped item did (its total is below every
// threshold). T0 itself is the same on the cut tree: its deepest nodes of a
// dropped item count at most that item's support, below T0, so the N largest
// of the whole tree are all kept. The only other reading of the whole tree
// is whether it is a single path: a cut tree that is one is not used.
#pragma once

#include <cstdint>

#include "engine/miner/first_pass.h"
#include "engine/miner/fp_tree.h"
#include "engine/miner/rank_bits.h"
#include "engine/transactions.h"

namespace skarnel {

// T0 of the whole main tree, initialThreshold(buildTree(range, pass),
// pass.realK, N), counted without building it: the N-th largest number of
// transactions sharing the same realK lowest ranks (or 1 when fewer than N
// such groups exist); 1 when realK < 2 (no threshold is then read).
// REQUIRES: `pass` is the first pass over `range`, N >= 1.
int32_t startingThreshold(const TransactionBlock& range, const FirstPass& pass, int32_t N);

// The same T0 read from the rank bits of the range (the lowest ranks of a
// transaction are the first bits of its row). REQUIRES: `bits` of the range
// that the first pass of largest size `realK` was over, N >= 1.
int32_t startingThreshold(const RankBits& bits, int32_t realK, int32_t N);

// Whether counting T0 and cutting is likely to cost less than building the
// whole tree and reading T0 off it: T0 guessed from every kCutSampleStep-th
// transaction, the cut pays when the items below half that guess hold at
// least 1 / kCutShare of the range's item occurrences. Speed only: either
// tree gives the same growth.
inline constexpr int32_t kCutSampleStep = 8;
inline constexpr int64_t kCutShare = 20;
bool cutLikelyPays(const TransactionBlock& range, const FirstPass& pass, int32_t N);

// The ranks whose support reaches `threshold`: they lead (supports fall
// with the rank), so this is the count of them.
int32_t ranksReaching(const FirstPass& pass, int32_t threshold);

// The tree pattern growth reads, given the run's T0 (`t0`, as
// startingThreshold gives it): buildTree(range, pass, ranksReaching(pass,
// t0)), or the whole buildTree(range, pass) when nothing is dropped or the
// cut tree is a single path. The growth over it offers the same itemsets in
// the same order as over the whole tree.
// REQUIRES: `pass` is the first pass over `range`.
FPTree growthTree(const TransactionBlock& range, const FirstPass& pass, int32_t t0);

}  // namespace skarnel
