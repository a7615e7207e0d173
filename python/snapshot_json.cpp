/*
 * Builds the JSON object for one miner snapshot: first the array of sizes, then the outer object
 * that takes it over. ordered_json keeps keys in insertion order, so reordering the entries here
 * changes the order a reader sees.
 */
#include "snapshot_json.h"

#include "tools/results/run_record.h"

namespace skarnel::python {

nlohmann::ordered_json snapshotJson(const Snapshot& snapshot, const tools::ItemNames* names) {
  nlohmann::ordered_json sizes = nlohmann::ordered_json::array();
  for (const SizeSnapshot& s : snapshot.sizes)
    sizes.push_back({{"size", s.size},
                     {"n0", s.n0},
                     {"entries_stored", s.entriesStored},
                     {"top", tools::itemsetsJson(s.top, names)}});
  return {{"batch", snapshot.batches},
          {"transactions", snapshot.transactions},
          {"window", {{"first", snapshot.windowFirst}, {"count", snapshot.windowCount}}},
          {"transactions_per_s", snapshot.transactionsPerSecond},
          {"peak_memory_bytes", snapshot.peakMemoryBytes},
          {"sizes", std::move(sizes)}};
}

}  // namespace skarnel::python
