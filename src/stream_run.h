// The stream run: batches under a sliding window, then the final results,
// the reference run, the comparison and the reports.
#pragma once

#include <cstdio>

#include "config.h"

namespace skarnel {

// Runs the whole stream with `params`, writing progress and results to `out`
// (standard output in the program), "debug.txt" and "time.txt" in the
// working directory. Throws RunError on a failure.
void skarnel_process(const Params& params, std::FILE* out);

}  // namespace skarnel
