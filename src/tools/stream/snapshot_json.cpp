/*
 * Builds each line as an ordered JSON value, so the keys come out in the order written here, and
 * turns it into text through one helper that also ends the line.
 */
#include "tools/stream/snapshot_json.h"

#include <nlohmann/json.hpp>

#include "tools/results/run_record.h"

namespace skarnel::tools {

namespace {

using Json = nlohmann::ordered_json;

// One line of text; bytes that are not UTF-8 in a name become U+FFFD.
std::string lineOf(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"; }

Json sizeJson(const SizeSnapshot& size, const ItemNames* names) {
  return {{"size", size.size},
          {"n0", size.n0},
          {"entries_stored", size.entriesStored},
          {"top", itemsetsJson(size.top, names)}};
}

}  // namespace

std::string snapshotLine(const Snapshot& snapshot, const ItemNames* names) {
  // Starts as an array, so a snapshot without sizes writes [] and not null.
  Json sizes = Json::array();
  for (const SizeSnapshot& size : snapshot.sizes) sizes.push_back(sizeJson(size, names));
  // The braces become an object only because each entry is a pair that starts with a string; one
  // entry without a key would make the line an array.
  return lineOf({{"batch", snapshot.batches},
                 {"transactions", snapshot.transactions},
                 {"window", {{"first", snapshot.windowFirst}, {"count", snapshot.windowCount}}},
                 {"transactions_per_s", snapshot.transactionsPerSecond},
                 {"peak_memory_bytes", snapshot.peakMemoryBytes},
                 {"sizes", std::move(sizes)}});
}

std::string endLine(const StreamEnd& end) {
  // Any reason but kSignal is written as "input".
  return lineOf({{"end", end.reason == EndReason::kSignal ? "signal" : "input"},
                 {"batches", end.batches},
                 {"transactions", end.transactions},
                 {"dropped", end.dropped}});
}

}  // namespace skarnel::tools
