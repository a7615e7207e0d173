// A run record (the JSON of `skarnel run --json`) as a person reads it: the
// run's figures per size as a table, and the first itemsets of every size;
// the per-size rows as CSV; or one row per itemset, as a table or CSV.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace skarnel::tools {

// Where the itemsets of a row come from.
enum class ItemsetSource { stream, reference, exact };

struct ReportOptions {
  bool csv = false;                       // CSV with a header, nothing else
  std::optional<int32_t> top{};           // itemsets per size (and source), most frequent first; 0 shows none.
                                          // Unset: 5 in the table, all with `itemsets`
  bool itemsets = false;                  // one row per itemset instead of the per-size figures
  std::optional<ItemsetSource> source{};  // with `itemsets`: only this source; unset: every one recorded
};

// The itemsets shown when ReportOptions::top is not set, in the table.
inline constexpr int32_t kDefaultTop = 5;

// The report of the record in the file `path`. With `itemsets`, one row per
// itemset: source, size, rank (1 for the most frequent of its size and
// source, ties by ids ascending), count, support (count over the final
// window's transactions), items (ids, space-separated) and names (a JSON
// array of strings, null for an id without a name; empty when the record
// has no names; in CSV one field, quoted as RFC 4180 says). Throws RunError (status 1)
// with one line naming `path` when the file cannot be read, is not JSON, or
// is not a record as `run --json` writes it (readRunRecord); and when
// `source` is exact and the record holds no exact top K.
std::string runReport(const std::string& path, const ReportOptions& options);

// The same report of a record's text; `source` names it in the heading and
// in messages (parseRunRecord).
std::string reportOfText(const std::string& text, const std::string& source, const ReportOptions& options);

}  // namespace skarnel::tools
