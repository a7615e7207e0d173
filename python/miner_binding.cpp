/*
 * Drives one engine miner for Python callers. Push, snapshot, finish and close each take the mutex
 * first and keep it to their end, with the GIL released around the engine's work. A push turns
 * Python objects into plain vectors under the GIL, hands them to the miner, and then either
 * commits the new names or restores names and item kind. Snapshot and finish build a JSON value
 * and convert it to Python objects once the GIL is held again.
 */
#include "miner_binding.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/errors.h"
#include "json_objects.h"
#include "snapshot_json.h"
#include "tools/results/run_record.h"

namespace py = pybind11;

namespace skarnel::python {

namespace {

// Sigma goes through float and back, so 0.1 becomes about 0.1000000015, the value a
// single-precision configuration would give. The longest transaction size stays unset here;
// paramsOf fills it in for the record.
StreamSettings settingsOf(const MinerOptions& o) {
  return {.K = o.k,
          .D = o.d,
          .sigma = static_cast<double>(static_cast<float>(o.sigma)),
          .R = o.batch,
          .noOfBatch = o.window,
          .expectedK = o.sizes,
          .numItem = o.numItems.value_or(kDefaultNumItems),
          .maxTransSize = std::nullopt,
          .threads = o.threads,
          .name = "stream"};
}

// Limits only the upper end: 3,000,000,000 becomes 2,147,483,647, while a smaller count passes
// unchanged.
int32_t clamped(int64_t count) {
  return static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
}

// The parameters a run record shows for a stream of `pushed` transactions.
Params paramsOf(const StreamSettings& s, int32_t maxTransSize, int64_t pushed) {
  Params p;
  p.config = minerConfigOf(s);
  p.config.numTrans = clamped(pushed);
  p.topK = s.K;
  p.noOfItem = s.numItem;
  p.noOfTrans = p.config.numTrans;
  p.D = s.D;
  // settingsOf leaves the setting empty, so the record shows the length that noteFirstBatch
  // gathered.
  p.maxTransSize = s.maxTransSize.value_or(maxTransSize);
  p.noOfTransRead = p.config.numTrans;
  p.sigma = s.sigma;
  p.R = s.R;
  p.noOfBatch = s.noOfBatch;
  return p;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The end of the stream as a finished run reports it: the stream part timed
// from the miner's making, the reference run on the final window timed alone.
RunResult finalRun(StreamMiner& miner, bool reference, const CpuSpan& life,
                   std::chrono::steady_clock::time_point start) {
  FinishOptions options;
  // The reference run is left out of finish so that it can be timed separately below; the window
  // is kept because that run mines it.
  options.reference = false;
  options.keepWindow = true;
  FinalResult final = miner.finish(options);
  RunResult run;
  run.streamTransactions = final.stream.transactions;
  run.batches = final.stream.batches;
  // Both stream times are read before the reference run starts, so its cost stays out of them.
  run.streamCpu = life.elapsed();
  run.streamWallSeconds = secondsSince(start);
  std::vector<EntryArray> stream;
  for (SizeResult& s : final.sizes) stream.push_back(std::move(s.stream));
  // Without a reference run, compare still gets one list per size, each of them empty.
  std::vector<EntryArray> referenceLists(stream.size());
  if (reference) {
    const CpuSpan cpu(CpuOf::callingThread);  // the reference mines on this thread alone
    const auto wall = std::chrono::steady_clock::now();
    referenceLists = miner.referenceOutput(final.window);
    run.referenceCpu = cpu.elapsed();
    run.referenceWallSeconds = secondsSince(wall);
    run.referenceFirst = final.window.first;
    run.referenceCount = final.window.size();
  }
  run.sizes = miner.compare(std::move(stream), std::move(referenceLists));
  // The window is moved last, after the reference run and its first and count have read it.
  run.referenceRange = std::move(final.window);
  return run;
}

}  // namespace

// ids_ takes its cap from settings_, which works because settings_ is declared, and so
// initialised, before it.
MinerBinding::MinerBinding(const MinerOptions& options) : settings_(settingsOf(options)), ids_(settings_.numItem) {
  py::gil_scoped_release nogil;
  miner_ = std::make_unique<StreamMiner>(settings_);
}

std::unique_lock<std::mutex> MinerBinding::lock() {
  // The mutex is taken only after the GIL is let go. On return the GIL is taken back while the
  // mutex is already held; this cannot deadlock, since a thread waiting here for the mutex holds
  // no GIL.
  std::unique_lock<std::mutex> held(mutex_, std::defer_lock);
  py::gil_scoped_release nogil;
  held.lock();
  return held;
}

// Call it with the lock held, and keep the lock while using the reference, because close()
// destroys the miner under the same lock.
StreamMiner& MinerBinding::live() {
  if (!miner_) throw RunError("stream miner: it was closed; make a new miner for another stream\n", 1);
  return *miner_;
}

const tools::ItemNames* MinerBinding::names() const { return kind_ == ItemKind::names ? &ids_.names() : nullptr; }

// Counts only transactions whose stream index is below R. With R = 1000 and a push of 50 starting
// at index 980, the first 20 are looked at. Offsets has one entry more than there are
// transactions, hence the t + 1 bound.
void MinerBinding::noteFirstBatch(const PushedTransactions& pushed, int64_t first) {
  for (size_t t = 0; t + 1 < pushed.offsets.size() && first + static_cast<int64_t>(t) < settings_.R; ++t)
    firstBatchLongest_ = std::max(firstBatchLongest_, static_cast<int32_t>(pushed.offsets[t + 1] - pushed.offsets[t]));
}

void MinerBinding::push(py::handle transactions) {
  const auto held = lock();
  StreamMiner& miner = live();
  // Reading the first item may set kind_ before a later item fails, so the old value is kept for
  // the handler.
  const ItemKind kindBefore = kind_;
  try {
    const int64_t first = miner.pushed();
    const PushedTransactions pushed =
        readTransactions(transactions, {settings_.name, first, settings_.numItem, &kind_, &ids_});
    {
      // Only the engine's push runs without the GIL; the reading above touches Python objects. If
      // the push throws, leaving this scope takes the GIL back before the handler runs.
      py::gil_scoped_release nogil;
      miner.push(pushed.items, pushed.offsets);
    }
    noteFirstBatch(pushed, first);
    // Commits only once the miner has taken the transactions, so a later rollback cannot remove a
    // name they use.
    ids_.commit();
  } catch (...) {
    ids_.rollback();
    kind_ = kindBefore;
    throw;
  }
}

py::object MinerBinding::snapshot() {
  const auto held = lock();
  StreamMiner& miner = live();
  Snapshot snapshot;
  {
    py::gil_scoped_release nogil;
    snapshot = finished_ ? miner.appliedSnapshot() : miner.snapshot();
  }
  return pythonOf(snapshotJson(snapshot, names()));
}

py::object MinerBinding::finish(bool reference, bool exact) {
  const auto held = lock();
  StreamMiner& miner = live();
  nlohmann::ordered_json record;
  {
    py::gil_scoped_release nogil;
    const RunResult run = finalRun(miner, reference, cpu_, start_);
    // Reached only when finalRun returns; if it throws, snapshots keep taking the other path.
    finished_ = true;
    tools::RecordInputs in;
    in.names = names();
    record = tools::finishedRunRecord(paramsOf(settings_, firstBatchLongest_, miner.pushed()), run, in, exact);
    // A pushed stream has no input file, so the field becomes None in Python.
    record["data"]["file"] = nullptr;
  }
  return pythonOf(record);
}

// Does not go through live(), so closing a second time just resets an empty pointer.
void MinerBinding::close() {
  const auto held = lock();
  py::gil_scoped_release nogil;
  miner_.reset();
}

// A failed first push restores the unknown kind, so this gives None again afterwards.
py::object MinerBinding::itemKind() const {
  switch (kind_) {
    case ItemKind::ids:
      return py::str("ids");
    case ItemKind::names:
      return py::str("names");
    default:
      return py::none();
  }
}

}  // namespace skarnel::python
