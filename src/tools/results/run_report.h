// A run record (the JSON of `skarnel run --json`) as a person reads it: the
// run's figures per size as a table, and the first itemsets of every size;
// or the per-size rows as CSV.
#pragma once

#include <cstdint>
#include <string>

namespace skarnel::tools {

struct ReportOptions {
  bool csv = false;  // the per-size rows as CSV with a header, nothing else
  int32_t top = 5;   // itemsets shown per size (stream output, count descending); 0 shows none
};

// The report of the record in the file `path`. Throws RunError (status 1)
// with one line naming `path` when the file cannot be read, is not JSON, or
// lacks a key of the record or holds a value of the wrong kind.
std::string runReport(const std::string& path, const ReportOptions& options);

}  // namespace skarnel::tools
