// The sweep's table: one CSV row per run and size.
#pragma once

#include <string>
#include <vector>

#include "tools/sweep/swept_run.h"

namespace skarnel::sweep {

// The CSV text (RFC 4180, "\n" line ends) with a header line: the swept
// parameters by name, then run, status, message, size, n0, entries_stored,
// stream_length, reference_length, false_positives, false_negatives,
// precision, recall, with `exact` the exact_* and reference_exact_* figures,
// then stream_cpu_s, stream_wall_s, peak_memory_bytes. A run that failed is
// one row with its status and message and the figures empty; a ratio that is
// undefined (an empty list) is empty too. Rows follow `runs`, sizes ascending.
std::string sweepCsv(const std::vector<Parameter>& parameters, const std::vector<SweptRun>& runs, bool exact);

// `text` as one CSV field: quoted, with quotes doubled, when it holds a
// comma, a quote or a line end.
std::string csvField(const std::string& text);

// Shortest text that reads back as `value`; "" for none.
std::string numberText(const std::optional<double>& value);

}  // namespace skarnel::sweep
