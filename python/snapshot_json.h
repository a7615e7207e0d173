// A snapshot of the stream miner as one JSON object: the shape of a line of
// `skarnel stream`.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/stream/stream_miner.h"
#include "tools/item_names.h"

namespace skarnel::python {

// {"batch": batches applied, "transactions": their transactions, "window":
// {"first", "count"}, "transactions_per_s", "peak_memory_bytes", "sizes":
// [{"size", "n0", "entries_stored", "top": [{"items", "names" (with
// `names`), "count"}]}]}; "top" in the order the run prints its stream
// result, the element shape of the run record's lists.
nlohmann::ordered_json snapshotJson(const Snapshot& snapshot, const tools::ItemNames* names);

}  // namespace skarnel::python
