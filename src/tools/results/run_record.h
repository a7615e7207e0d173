// The run record: one JSON document with every figure a finished run printed,
// its parameters, times and memory, and optionally the true top K of every
// size beside both outputs. Keys are listed in the README ("The run record").
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/config.h"
#include "engine/stream/run_result.h"
#include "tools/item_names.h"
#include "tools/results/exact_top_k.h"
#include "tools/run_inputs.h"

namespace skarnel::tools {

// What a record tells beyond the run's own result.
struct RecordInputs {
  std::string dataFile{};                         // the transaction file, as named to the user
  std::optional<std::string> itemsFile{};         // the item names' file, when one was given
  const ItemNames* names = nullptr;               // names by id when known (borrowed); adds "names"
  const std::vector<ExactSize>* exact = nullptr;  // per size, for the "exact" objects (borrowed)
  int64_t peakMemoryBytes = 0;
};

// What the record of a run with `inputs` says of its data: the data file as
// the run named it ("-" for standard input) and the item names, when read.
// Borrows inputs.itemNames.
RecordInputs recordInputsOf(const RunInputs& inputs);

// {items, names when known, count} per entry, in the array's order: the
// shape of every itemset list of a record. A name missing for an id is null.
nlohmann::ordered_json itemsetsJson(const EntryArray& entries, const ItemNames* names);

// The record of `result`, run with `params`. Keys keep the order of the
// README. Figures equal the printed ones: CPU seconds are the printed values
// (six decimals), real parameters the shortest decimal of the value read.
// A precision or recall over an empty list is null.
// REQUIRES: in.exact, when given, holds one entry per size of `result`.
nlohmann::ordered_json runRecord(const Params& params, const RunResult& result, const RecordInputs& in);

// The itemsets of `entries` in their order, each {"items": [ids ascending],
// "names": [...] (when `names` is given; null for an id it does not
// name), "count": c}: the shape of the record's "stream" lists.
nlohmann::ordered_json itemsetsJson(const EntryArray& entries, const ItemNames* names);

// The true top K of every size over the run's reference range, from the
// transactions the run kept. REQUIRES: the run had
// RunOptions::keepReferenceRange set.
std::vector<ExactSize> exactOfReferenceRange(const Params& params, const RunResult& result);

// Before a run that is to write its record to `path`: removes a record left
// there by an earlier run, so that a failed run leaves none. Throws RunError
// (status 1), touching nothing, when `path` holds anything but a run record.
void clearRecordPath(const std::string& path);

// Writes `record` to `path` whole (temporary file, then rename); throws
// RunError naming `path` when it cannot.
void writeRecord(const std::string& path, const nlohmann::ordered_json& record);

// After a successful run: with `exact`, the true top K of the reference range
// (REQUIRES: then the run kept it, RunOptions::keepReferenceRange); then the
// peak memory, and the record. `in.exact` and `in.peakMemoryBytes` are filled
// here.
nlohmann::ordered_json finishedRunRecord(const Params& params, const RunResult& result, RecordInputs in, bool exact);

// finishedRunRecord, written to `path`. Throws RunError as writeRecord does;
// nothing is then written.
void writeRunRecord(const std::string& path, const Params& params, const RunResult& result, RecordInputs in,
                    bool exact);

}  // namespace skarnel::tools
