// The program's run: the configuration's data read as a stream of batches
// through a StreamMiner, then the final results, the reference run, the
// comparison and the reports, printed as they come.
#pragma once

#include "engine/base/output.h"
#include "engine/config.h"
#include "engine/stream/run_result.h"

namespace skarnel {

// The whole run with `params`, writing progress and results to `out`
// (standard output in the program), "debug.txt" and "time.txt" in
// params.overrides.outDir (the working directory by default), and returning
// what it printed. The transactions are read once, from the data file or
// options.data, and pushed into a StreamMiner batch by batch; the reference
// range is kept from them as they pass. Before that a regular data file is
// checked to hold every transaction the run reads; one that is no regular
// file (a named pipe) is read once, as options.data is. Every miner run
// re-reads the configuration. Throws RunError on a failure; a data file that
// cannot be opened gives "File <name> cannot be opened!\n" with status 1; a
// failed write the output layer's error. `out` is written but neither flushed nor
// closed.
RunResult skarnel_process(const Params& params, Output& out, const RunOptions& options = {});

}  // namespace skarnel
