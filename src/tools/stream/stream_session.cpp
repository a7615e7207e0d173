#include "tools/stream/stream_session.h"

#include <memory>
#include <utility>

#include "engine/base/errors.h"
#include "engine/base/log.h"
#include "engine/base/worker_pool.h"
#include "engine/config.h"
#include "engine/stream/stream_miner.h"
#include "tools/memory_cap.h"
#include "tools/stream/append_output.h"
#include "tools/stream/snapshot_json.h"
#include "tools/stream/stream_params.h"

namespace skarnel::tools {

namespace {

// The outputs must not overwrite the source or each other: an appended
// snapshot file is kept, the log is emptied.
void checkOutputsApart(const StreamRequest& r) {
  const auto clash = [](const std::string& option, const std::string& path, const std::string& what) {
    throw RunError(option + " " + path + " names " + what + ", which would be overwritten\n", 1);
  };
  const bool fromFile = r.data != kStandardInputName;
  if (r.snapshots && fromFile && sameFile(*r.snapshots, r.data)) clash("--snapshots", *r.snapshots, "the data");
  if (r.snapshots && r.itemsFile && sameFile(*r.snapshots, *r.itemsFile))
    clash("--snapshots", *r.snapshots, "the item names");
  if (!r.logFile) return;
  if (fromFile && sameFile(*r.logFile, r.data)) clash("--log", *r.logFile, "the data");
  if (r.snapshots && sameFile(*r.logFile, *r.snapshots)) clash("--log", *r.logFile, "the snapshot file");
  if (r.itemsFile && sameFile(*r.logFile, *r.itemsFile)) clash("--log", *r.logFile, "the item names");
}

// The miner's log: the per-batch lines to a file, or nowhere.
struct BatchLog {
  explicit BatchLog(const std::optional<std::string>& path) {
    if (!path) return;
    file = std::make_unique<FileOutput>(*path);
    log = std::make_unique<Log>(*file, nullptr);
  }
  std::unique_ptr<FileOutput> file;
  std::unique_ptr<Log> log;
};

// A batch to fill, from stream index `first`, after transactions of at most
// `longest` items.
TransactionBlock emptyBatch(int64_t first, int32_t numItem, int32_t longest, int32_t R) {
  TransactionBlock batch;
  batch.first = first;
  batch.numItem = numItem;
  batch.longestBefore = longest;
  batch.offsets.reserve(static_cast<size_t>(R) + 1);
  return batch;
}

// Reads `source` to its end, pushing every whole batch; returns the
// transactions of the unfinished one. Bad data is thrown after the batches
// before it were applied (their snapshots written); a failure of the miner
// itself (also one met while the source was idle) as it stands.
int64_t pushAll(TransactionSource& source, StreamMiner& miner, const bool& minerFailed) {
  const StreamSettings& s = miner.settings();
  TransactionBlock batch = emptyBatch(0, s.numItem, 0, s.R);
  for (;;) {
    bool got = false;
    try {
      got = source.next(batch.items);
    } catch (const RunError&) {
      if (!minerFailed) miner.flush();
      throw;
    }
    if (!got) break;
    batch.offsets.push_back(static_cast<int64_t>(batch.items.size()));
    if (batch.size() < s.R) continue;
    miner.pushChecked(std::exchange(batch, emptyBatch(source.taken(), s.numItem, source.longest(), s.R)));
  }
  miner.flush();
  return batch.size();
}

StreamWiring wiringOf(const StreamSettings& s, Log* log, std::function<void(const StreamMiner&, int64_t)> applied) {
  StreamWiring wiring;
  wiring.batches = batchSettingsOf(s);
  wiring.log = log;
  wiring.threads = threadsFor(s.threads);
  wiring.onApplied = std::move(applied);
  wiring.keepWindow = false;  // no reference run: nothing per transaction is kept past its batch
  return wiring;
}

}  // namespace

int runStream(const StreamRequest& request) {
  if (request.itemsFile && request.format != StreamFormat::kOwn)
    throw RunError("--items names the ids of the own format; fimi, spmf and csv name their items themselves\n", 1);
  const StreamSettings settings = streamSettingsFor(request.configFile, request.settings, request.threads);
  const ItemNames given = request.itemsFile ? readItemNames(*request.itemsFile) : ItemNames{};
  checkOutputsApart(request);
  // Not through `out`'s buffer: each line goes out whole, and a signal that
  // comes while a slow reader holds a write back does not fail it.
  const auto lines =
      request.snapshots ? std::make_unique<AppendOutput>(*request.snapshots) : std::make_unique<AppendOutput>();
  const StopSignals stop;
  ByteSource bytes(request.data, request.follow, stop);  // before the workers start: a signal finds this thread
  TransactionSource source(bytes, request.format, settings.numItem);
  const ItemNames* names = source.names() != nullptr ? source.names() : (request.itemsFile ? &given : nullptr);
  BatchLog batchLog(request.logFile);
  const std::optional<int64_t> cap = request.maxMemory.empty() ? std::nullopt : parseSize(request.maxMemory);
  StreamMiner miner(settings, wiringOf(settings, batchLog.log.get(), [&](const StreamMiner& m, int64_t b) {
                      if (cap)
                        checkMemoryCap(*cap, request.maxMemory, b, 0, {settings.expectedK, settings.R, settings.sigma});
                      if (b % request.every != 0) return;
                      lines->write(snapshotLine(m.appliedSnapshot(), names));
                      lines->flush();
                    }));
  bool minerFailed = false;
  bytes.onIdle([&] {  // a slow source: every batch taken is answered before the wait
    try {
      miner.flush();
    } catch (...) {
      minerFailed = true;
      throw;
    }
  });
  const int64_t dropped = pushAll(source, miner, minerFailed);
  lines->write(endLine(
      {stop.requested() ? EndReason::kSignal : EndReason::kInput, miner.batchesApplied(), source.taken(), dropped}));
  lines->flush();
  if (batchLog.file) batchLog.file->close();
  return 0;
}

}  // namespace skarnel::tools
