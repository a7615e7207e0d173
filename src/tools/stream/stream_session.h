// A whole stream: transactions read from a source as they come, pushed into
// a StreamMiner, a snapshot line after every N-th applied batch, and an end
// line when the source ends or a stop signal comes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/stream/transaction_source.h"

namespace skarnel::tools {

// A stream as the command line asks for it.
struct StreamRequest {
  std::optional<std::string> configFile;  // none: the defaults (stream_params.h)
  std::vector<std::string> settings;      // "NAME=VALUE" each (streamSettingFault is "" for each)
  std::string data = kStandardInputName;  // the source; "-": standard input
  bool follow = false;                    // keep reading a file as it grows; ended by a signal
  StreamFormat format = StreamFormat::kOwn;
  std::optional<std::string> itemsFile;  // names of the own format's ids
  int64_t every = 1;                     // a snapshot after every N-th applied batch, N >= 1
  std::optional<std::string> snapshots;  // appended to in place of standard output
  std::optional<std::string> logFile;    // the per-batch lines; none: dropped
  int32_t threads = 0;                   // 0: one per core
  std::string maxMemory;                 // --max-memory as given (parseSize takes it); "": no cap
};

// Runs the stream, writing the snapshot lines and the end line to standard
// output through its descriptor (or appended to request.snapshots), each
// line at once; returns 0 when the
// source ended or a signal came. The unfinished batch is dropped and counted
// in the end line. Throws RunError (status 1) with one line, after every
// snapshot of the batches before the fault was written: bad settings or item
// names (before any line), bad data (naming the transaction), a source that
// cannot be read, a failed write (a closed reader, a full disk). Memory: the
// miner's window and the batches it mines ahead, one batch being read, the
// names seen; nothing per transaction past the window.
int runStream(const StreamRequest& request);

}  // namespace skarnel::tools
