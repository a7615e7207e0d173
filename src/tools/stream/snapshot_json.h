// The lines a stream writes: one JSON object per snapshot, and the last line
// saying why and where the stream ended (NDJSON: one object per line).
#pragma once

#include <cstdint>
#include <string>

#include "engine/stream/stream_miner.h"
#include "tools/item_names.h"

namespace skarnel::tools {

// {"batch", "transactions", "window": {"first", "count"},
// "transactions_per_s", "peak_memory_bytes", "sizes": [{"size", "n0",
// "entries_stored", "top": [...]}]}, then "\n"; "top" as the run record's
// "stream" lists (itemsetsJson), in the order the run prints its stream
// result. `names` (may be null) adds the names of the ids.
std::string snapshotLine(const Snapshot& snapshot, const ItemNames* names);

// Why a stream ended.
enum class EndReason {
  kInput,   // the source ended
  kSignal,  // SIGINT or SIGTERM
};

// Where a stream ended: batches applied, transactions read (the applied
// batches' and the dropped ones), transactions of the unfinished batch.
struct StreamEnd {
  EndReason reason = EndReason::kInput;
  int64_t batches = 0;
  int64_t transactions = 0;
  int64_t dropped = 0;
};

// {"end": "input" | "signal", "batches", "transactions", "dropped"}, then "\n".
std::string endLine(const StreamEnd& end);

}  // namespace skarnel::tools
