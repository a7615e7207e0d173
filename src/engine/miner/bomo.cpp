#include "engine/miner/bomo.h"

#include <optional>

#include "engine/base/errors.h"
#include "engine/base/output.h"
#include "engine/miner/growth.h"
#include "engine/miner/growth_tree.h"
#include "engine/miner/leading_counts.h"
#include "engine/miner/rank_bits.h"

namespace skarnel {

namespace {

std::string cannotCreateOutFile(const std::string& outFile) { return "Can't open data file, " + outFile + ".\n"; }

// Builds the main tree as `use` asks into `tree` and returns the thresholds
// the growth starts from: T0 read off the whole tree, or counted before the
// cut tree that needs it (the same value).
Thresholds mainTree(const TransactionBlock& range, const FirstPass& p, int32_t N, MainTree use, FPTree& tree) {
  if (use == MainTree::none) use = MainTree::whole;
  if (use == MainTree::whole || (use == MainTree::growthOnly && !cutLikelyPays(range, p, N))) {
    tree = buildTree(range, p);
    return initThresholdK(tree, p.realK, N);
  }
  const int32_t t0 = startingThreshold(range, p, N);
  tree = growthTree(range, p, t0);
  return thresholdsFrom(p.realK, t0);
}

// The rank bits the growth reads instead of a main tree, when `use` asks
// for none or leaves the choice and they pay; none when the tree is one path
// (its growth offers the path's subsets at once).
std::optional<RankBits> rankBitsOf(const TransactionBlock& range, const FirstPass& p, MainTree use) {
  const bool wanted = (use == MainTree::none && p.headerTableSize <= RankBits::kMostRanks) ||
                      (use == MainTree::growthOnly && rankBitsPay(range, p));
  if (!wanted) return std::nullopt;
  std::optional<RankBits> bits(std::in_place, range, p);
  if (bits->onePath()) bits.reset();
  return bits;
}

}  // namespace

MinerInput input(const MinerConfigSource& source, int32_t requestedK, int32_t checkedNumItem) {
  MinerInput in;
  in.config = source.fixedValues ? *source.fixedValues : readMinerConfig(source.path, source.overrides);
  if (source.startup != nullptr) checkUnchanged(*source.startup, in.config, source.path);
  if (in.config.numItem != checkedNumItem)
    throw RunError(source.path + ": numItem is now " + std::to_string(in.config.numItem) +
                       ", but the transactions were checked against " + std::to_string(checkedNumItem) + "\n",
                   1);
  in.N = requestedK >= in.config.numItem ? in.config.numItem : requestedK;
  in.oldThreshold = in.config.numTrans;
  return in;
}

MinerRun mine(const TransactionBlock& range, int32_t N, int32_t expectedK, int32_t numItem, int32_t oldThreshold,
              size_t storeBudgetIds, const ResultFloor& floor, MainTree tree) {
  MinerRun run;
  run.N = N;
  run.oldThreshold = oldThreshold;
  run.firstPass = pass1(range, N, expectedK, numItem, denseFirstPassLimit(range), floor.sizeOne);
  const FirstPass& p = run.firstPass;
  run.startHeader = p.headerTableSize / 2;
  const std::optional<RankBits> bits = rankBitsOf(range, p, tree);
  const Thresholds initial =
      bits ? thresholdsFrom(p.realK, startingThreshold(*bits, p.realK, N)) : mainTree(range, p, N, tree, run.tree);
  // With a caller floor, the lists skip from the start what it is sure to
  // drop, not only what it drops once the growth has found the kd-th counts.
  const std::vector<int32_t> kdFrom =
      floor.floorOf ? leadingKdCounts(range, p, floor.kd, oldThreshold) : std::vector<int32_t>{};
  // One growth from the initial thresholds into lists keeping from `keepFrom`
  // within `budgetIds`; returns whether it grew a block in any order.
  const auto grow = [&](bool anyOrder, std::span<const int32_t> keepFrom, size_t budgetIds) {
    run.thresholds = initial;
    run.lists = LargeItemsetLists(p.realK, p.limit, N, keepFrom, budgetIds, floor.kd, floor.floorOf, kdFrom);
    PatternGrowth growth(GrowthParams{p.realK, oldThreshold, run.startHeader, anyOrder}, run.thresholds, run.lists);
    if (bits)
      growth.run(*bits);
    else
      growth.run(run.tree);
    return growth.grewInAnyOrder();
  };
  // Too many nodes tied at the final N-th count: the same growth again (it
  // takes the same course), storing only what the extraction takes.
  const auto growWithinBudget = [&](bool anyOrder) {
    run.growthRuns = 1;
    const bool any = grow(anyOrder, {}, storeBudgetIds);
    if (!run.lists.overflowed()) return any;
    run.growthRuns = 2;
    const bool again = grow(anyOrder, run.lists.cutCounts(), SIZE_MAX);
    return any || again;
  };

  run.grewInAnyOrder = growWithinBudget(floor.floorOf && floor.anyOrderBelowFloors);
  // A floor that ends below its N-th count leaves that count, which the
  // order of the entries decides, a say in what is kept: the growth in the
  // literal order again.
  if (run.grewInAnyOrder && !run.lists.floorsCoverCutCounts()) {
    run.anyOrderUndone = true;
    run.grewInAnyOrder = growWithinBudget(false);
  }
  return run;
}

std::vector<EntryArray> returnBOMOResult(const MinerRun& run, int32_t sizes, const std::string& outFile,
                                         int32_t sizeOneFloor, bool listZeros) {
  if (!outFile.empty())
    FileOutput(outFile, cannotCreateOutFile(outFile)).close();  // created or emptied, nothing written
  std::vector<EntryArray> result(static_cast<size_t>(sizes));
  const FirstPass& p = run.firstPass;
  EntryArray& singles = result[0];
  singles.reserve(
      static_cast<size_t>(listZeros ? sizeOneResultCount(p, sizeOneFloor) : heldSizeOneResults(p, sizeOneFloor)));
  auto add = [&](int32_t id, int32_t support) { addEntry(singles, {&id, 1}, 1, support); };
  forEachHeldSizeOneResult(p, sizeOneFloor, add);
  if (listZeros) forEachZeroSizeOneResult(p, sizeOneFloor, add);

  const int32_t listed = resultSizes(run, sizes);
  for (int32_t d = 1; d < listed; ++d) {
    const LargeItemsetList& list = run.lists.list(d);
    result[d].reserve(list.cutSize());
    list.visitCut([&](int32_t count, std::span<const int32_t> items) { addEntry(result[d], items, d + 1, count); });
  }
  return result;
}

int32_t resultSizes(const MinerRun& run, int32_t sizes) {
  int32_t d = 1;
  while (d < run.firstPass.realK && d < sizes && run.lists.list(d).numLarge() != 0) ++d;
  return d;
}

void displayResult(const MinerRun& run, const std::string& outFile, Output& out) {
  FileOutput file(outFile, cannotCreateOutFile(outFile));
  const FirstPass& p = run.firstPass;
  file.print("%d\n\n", p.realK);
  file.print("%d\n", p.numLarge0);
  auto writeItemset = [&](std::span<const int32_t> items, int32_t count) {
    for (int32_t id : items) {
      out.print("%d ", id);
      file.print("%d ", id);
    }
    out.print("[%d]\n", count);
    file.print("  %d\n", count);
  };
  if (p.numLarge0 > 0) {
    out.print("\nLarge %d-itemsets[support]:\n", 1);
    forEachSizeOneResult(p, 0, [&](int32_t id, int32_t support) { writeItemset({&id, 1}, support); });
    out.write("\n");
    file.write("\n");
  }
  for (int32_t d = 1; d < p.realK && run.lists.numLarge(d) != 0; ++d) {
    const LargeItemsetList& list = run.lists.list(d);
    file.print("%d\n", list.numLarge());
    out.print("\nLarge %d-itemsets[support]:\n", d + 1);
    for (const LargeItemsetNode& node : list.cut()) writeItemset(node.items, node.count);
    out.write("\n");
    file.write("\n");
  }
  file.close();
}

MinerResult processBOMO(const MinerConfigSource& source, const TransactionBlock& range, int32_t requestedK,
                        int32_t sizes, const ResultFloor& floor, MainTree tree) {
  const MinerInput in = input(source, requestedK, range.numItem);
  MinerRun run =
      mine(range, in.N, in.config.expectedK, in.config.numItem, in.oldThreshold, kStoreBudgetIds, floor, tree);
  MinerResult result;
  if (floor.listLarger) {
    result.perSize = returnBOMOResult(run, sizes, in.config.outFile, floor.sizeOne, floor.listZeros);
  } else {
    result.perSize = returnBOMOResult(run, 1, in.config.outFile, floor.sizeOne, floor.listZeros);
    result.perSize.resize(static_cast<size_t>(sizes));
    result.listedSizes = resultSizes(run, sizes);
    result.lists = std::move(run.lists);
  }
  result.firstPass = std::move(run.firstPass);
  result.tree = std::move(run.tree);  // pattern growth reads it and leaves it as built
  result.N = in.N;
  return result;  // `run` goes: the lists and the thresholds (destroy)
}

}  // namespace skarnel
