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
#include "tools/stream/batch_feed.h"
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

// Pushes every whole batch of `feed` to its end; returns the transactions of
// the unfinished one. Bad data is thrown after the batches before it were
// applied (their snapshots written); a failure of the miner itself (also one
// met while the source was idle) as it stands.
int64_t pushAll(BatchFeed& feed, StreamMiner& miner) {
  for (;;) {
    FeedStep step = feed.next();
    switch (step.kind) {
      case FeedStep::Kind::kBatch:
        miner.pushChecked(std::move(step.batch));
        break;
      case FeedStep::Kind::kIdle:  // a slow source: every batch taken is answered before the wait
        miner.flush();
        feed.answered();
        break;
      case FeedStep::Kind::kEnd:
        miner.flush();
        return step.batch.size();
      case FeedStep::Kind::kFault:
        try {
          std::rethrow_exception(step.fault);
        } catch (const RunError&) {
          miner.flush();
          throw;
        }
    }
  }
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
  BatchLog batchLog(request.logFile);
  const std::optional<int64_t> cap = request.maxMemory.empty() ? std::nullopt : parseSize(request.maxMemory);
  const ItemNames* names = nullptr;  // set below, before any batch is applied
  StreamMiner miner(settings, wiringOf(settings, batchLog.log.get(), [&](const StreamMiner& m, int64_t b) {
                      if (cap)
                        checkMemoryCap(*cap, request.maxMemory, b, 0, {settings.expectedK, settings.R, settings.sigma});
                      if (b % request.every != 0) return;
                      lines->write(snapshotLine(m.appliedSnapshot(), names));
                      lines->flush();
                    }));
  // With workers, the source is parsed on a thread of its own while the
  // batches before are applied.
  BatchFeed feed(source, bytes, settings.R, threadsFor(settings.threads) > 1, [&] { miner.flush(); });
  names = feed.names() != nullptr ? feed.names() : (request.itemsFile ? &given : nullptr);
  const int64_t dropped = pushAll(feed, miner);
  lines->write(endLine(
      {stop.requested() ? EndReason::kSignal : EndReason::kInput, miner.batchesApplied(), feed.taken(), dropped}));
  lines->flush();
  if (batchLog.file) batchLog.file->close();
  return 0;
}

}  // namespace skarnel::tools
