#include "engine/stream/run_driver.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/base/log.h"
#include "engine/base/worker_pool.h"
#include "engine/stream/batch_pipeline.h"
#include "engine/stream/batch_reader.h"
#include "engine/stream/checked_file.h"
#include "engine/stream/reference_ahead.h"
#include "engine/stream/reference_range.h"
#include "engine/stream/report.h"
#include "engine/stream/stream_miner.h"
#include "engine/transactions.h"

namespace skarnel {

namespace {

std::string cannotOpenData(const std::string& name) { return "File " + name + " cannot be opened!\n"; }
std::string minerCannotOpenData(const std::string& name) { return "Can't open data file, " + name + ".\n"; }

constexpr const char* kNeedsWhat = " (the stream's batches and the reference range)\n";

// The run needs every transaction of its batches and of the reference range;
// a file that holds fewer (or bad data among them) is rejected before any
// batch is processed.
void checkDataHolds(TransactionReader& reader, const Params& p) {
  const int64_t needed = transactionsNeeded(p);
  for (int64_t t = 0; t < needed; ++t) {
    if (reader.atEnd())
      throw RunError(p.config.dataFile + ": the file holds " + std::to_string(t) + " transactions, but the run needs " +
                         std::to_string(needed) + kNeedsWhat,
                     1);
    reader.skip(1);
  }
}

// The next `count` transactions of the stream, which must not end first.
TransactionBlock readNext(TransactionReader& reader, int64_t count, const Params& p) {
  TransactionBlock block = reader.readAvailable(static_cast<int32_t>(count));
  if (block.size() < count)
    throw RunError(reader.name() + ": the stream ends after " + std::to_string(reader.position()) +
                       " transactions, but the run needs " + std::to_string(transactionsNeeded(p)) + kNeedsWhat,
                   1);
  return block;
}

// The transactions past the last batch that the reference range needs, read
// in blocks of at most R.
void readRangeTail(TransactionReader& reader, ReferenceKeeper& reference, const Params& p) {
  const int64_t needed = transactionsNeeded(p);
  while (reader.position() < needed)
    reference.take(readNext(reader, std::min<int64_t>(p.R, needed - reader.position()), p));
}

// Wall-clock seconds since construction.
class WallSpan {
 public:
  double seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_ = Clock::now();
};

void writeTimeSection(Output& to, const char* title, const CpuTimes& t) {
  to.write(title);
  to.write("-----------\n");
  printTimes(to, t);
}

// How the stream part ended: its CPU and wall time, and its reference range.
struct Streamed {
  CpuTimes cpu;
  double wallSeconds = 0;
  TransactionBlock range;
};

// The reference run of `miner` on a range.
MineRange referenceMining(const StreamMiner& miner) {
  return [&miner](const TransactionBlock& range) { return miner.referenceOutput(range); };
}

// The reference run in its turn: taken from `ahead` when it was made there
// (the configuration read again now, where its miner run read it), else
// mined here.
ReferenceMined referenceInTurn(const StreamMiner& miner, const Params& p, const TransactionBlock& range,
                               std::optional<ReferenceAhead>& ahead) {
  if (!ahead) return mineTimed(referenceMining(miner), range);
  return ahead->takeMined(range, [&p] { checkConfigurationInTurn(batchSettingsOf(p)); });
}

// Times, both result blocks, the comparison and the final report; `result`
// gets the same figures.
void finish(StreamMiner& miner, const Params& p, Output& out, Log& log, const Streamed& streamed,
            std::optional<ReferenceAhead>& ahead, RunResult& result) {
  result.streamCpu = streamed.cpu;
  result.streamWallSeconds = streamed.wallSeconds;
  printTimes(out, result.streamCpu);
  FileOutput timeFile(inFolder(p.overrides.outDir, kTimeFile));
  writeTimeSection(timeFile, "Data Stream\n", result.streamCpu);

  std::vector<EntryArray> stream = miner.streamOutput();
  printResultBlock(log, "Stream Result\n", "=============\n", stream);

  // The reference run mines on one thread alone: its figure is that
  // thread's CPU, the same at any thread count (the stream's idle workers
  // and its finished reading thread are not its cost).
  log.both("processing BOMO...\n");
  ReferenceMined reference = referenceInTurn(miner, p, streamed.range, ahead);
  result.referenceCpu = reference.cpu;
  result.referenceWallSeconds = reference.wallSeconds;
  printTimes(out, result.referenceCpu);
  writeTimeSection(timeFile, "BOMO\n", result.referenceCpu);
  timeFile.close();

  printResultBlock(log, "BOMO Result\n", "===========\n", reference.output);
  result.sizes = miner.compare(std::move(stream), std::move(reference.output));
  std::vector<SizeReport> report;
  for (const SizeResult& size : result.sizes) report.push_back(size.report);
  printFinalReport(log, p.topK, p.D, report);

  result.referenceFirst = streamed.range.first;
  result.referenceCount = streamed.range.size();
}

// A data file that is no regular file (a named pipe, a process
// substitution's /dev/fd/N, a device) cannot be read twice: it is opened here
// and read once, as a stream. Null for a regular file, a directory, or a
// name that cannot be looked at (the check reports those).
FilePtr openIfStream(const std::string& dataFile) {
  struct stat st {};
  if (::stat(dataFile.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return nullptr;
  FilePtr file(std::fopen(dataFile.c_str(), "rb"));
  if (!file) throw RunError(cannotOpenData(dataFile), 1);
  return file;
}

// The reader of the run's transactions: the given stream, the data file
// opened as a stream, or the data file.
TransactionReader openStream(const Params& p, const RunOptions& options, std::FILE* dataStream) {
  if (options.data != nullptr) return TransactionReader(options.data, options.dataName, p.noOfItem);
  if (dataStream != nullptr) return TransactionReader(dataStream, p.config.dataFile, p.noOfItem);
  return TransactionReader(p.config.dataFile, p.noOfItem, minerCannotOpenData(p.config.dataFile), 1);
}

// The miner as the run wires it: every miner run re-reads the configuration,
// the lines go to the run's log, keeping the reference range is the run's.
StreamWiring runWiring(const Params& p, Log& log, int32_t threads, RunResult& result, const RunOptions& options,
                       const WallSpan& streamWall) {
  StreamWiring wiring;
  wiring.batches = batchSettingsOf(p);
  wiring.log = &log;
  wiring.threads = threads;
  wiring.keepWindow = false;
  wiring.onApplied = [&result, &options, &streamWall, R = p.R](const StreamMiner&, int64_t b) {
    result.streamTransactions = b * R;
    if (options.onBatch) options.onBatch({b, result.batches, result.streamTransactions, streamWall.seconds()});
  };
  return wiring;
}

// The size of a regular file; 0 when it cannot be told (the check then
// names the fault).
int64_t fileBytes(const std::string& path) {
  std::error_code error;
  const auto bytes = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<int64_t>(bytes);
}

// Starts the workers that check and read the data file; false when the
// system refuses every one of them: the run then reads it in order, and the
// miner's own workers meet the refusal where they always did.
bool startReaders(std::optional<WorkerPool>& readers, int32_t workers) {
  try {
    readers.emplace(workers);
  } catch (const RunError&) {
    return false;
  }
  return true;
}

// With several threads, the reference run started on a thread of its own
// with the range that `read` gives; nothing with one, or when that thread
// cannot start.
std::optional<ReferenceAhead> startReference(const StreamMiner& miner, int32_t threads,
                                             ReferenceAhead::ReadRange read) {
  if (threads <= 1) return std::nullopt;
  return ReferenceAhead::start(std::move(read), referenceMining(miner));
}

// The batches and the reference range of a file checked on several
// threads: each batch is read where it is mined, the range in pieces on
// `pool`, ahead of the batches when the reference run starts there. The
// stream's wall time ends when the last batch is applied.
void streamChecked(const CheckedFile& file, StreamMiner& miner, const Params& p, int64_t batches, int32_t threads,
                   WorkerPool& pool, std::optional<ReferenceAhead>& ahead, Streamed& streamed, const WallSpan& wall) {
  const ReferenceRange range = referenceRange(p);
  const auto read = [&file, &pool, range, R = p.R] { return file.read(range.first, range.count, R, &pool); };
  ahead = startReference(miner, threads, read);
  for (int64_t b = 0; b < batches; ++b)
    miner.pushRead([&file, first = b * p.R, R = p.R] { return file.read(first, R); });
  miner.flush();
  streamed.wallSeconds = wall.seconds();
  streamed.range = ahead ? ahead->takeRange() : read();
}

// The batches and the reference range read in order from `stream`, on a
// thread of their own with several threads; the reference run then starts
// on its own once the range is kept, while the last batches are still
// applied. The stream's wall time ends when the last batch is applied.
void streamInOrder(TransactionReader& stream, StreamMiner& miner, const Params& p, int64_t batches, int32_t threads,
                   std::optional<ReferenceAhead>& ahead, Streamed& streamed, const WallSpan& wall) {
  ReferenceKeeper reference(referenceRange(p), p.noOfItem);
  const std::function<TransactionBlock()> read = [&stream, &reference, &p] {
    TransactionBlock batch = readNext(stream, p.R, p);
    reference.take(batch);
    return batch;
  };
  BatchReader reader(read, batches, threads > 1);
  for (int64_t b = 1; b <= batches; ++b) {
    TransactionBlock batch;
    try {
      batch = reader.next();
    } catch (...) {  // thrown in its turn, after the batches before it
      miner.flush();
      throw;
    }
    miner.pushChecked(std::move(batch));
  }
  reader.finish();
  try {
    readRangeTail(stream, reference, p);
  } catch (...) {  // thrown after the batches, as when read after them
    miner.flush();
    throw;
  }
  auto kept = std::make_shared<TransactionBlock>(reference.release());
  ahead = startReference(miner, threads, [kept] { return std::move(*kept); });
  miner.flush();
  streamed.wallSeconds = wall.seconds();
  streamed.range = ahead ? ahead->takeRange() : std::move(*kept);
}

}  // namespace

RunResult skarnel_process(const Params& p, Output& out, const RunOptions& options) {
  FileOutput debugFile(inFolder(p.overrides.outDir, kDebugFile));
  Log log(out, &debugFile);
  const FilePtr dataStream = options.data == nullptr ? openIfStream(p.config.dataFile) : nullptr;
  std::optional<TransactionReader> check;
  if (options.data == nullptr && !dataStream)
    check.emplace(p.config.dataFile, p.noOfItem, cannotOpenData(p.config.dataFile), 1);
  const CpuSpan streamSpan;
  const WallSpan streamWall;
  const int32_t threads = threadsFor(options.threads);
  // With several threads a regular file is checked and read by workers;
  // what they cannot vouch for is checked here, to name its fault.
  std::optional<WorkerPool> readers;
  std::optional<CheckedFile> checked;
  if (check && threads > 1 && startReaders(readers, checkWorkersFor(fileBytes(p.config.dataFile), threads - 1)))
    checked = CheckedFile::check(p.config.dataFile, p.noOfItem, transactionsNeeded(p), &*readers);
  if (check && !checked) checkDataHolds(*check, p);
  RunResult result;
  result.batches = p.noOfTransRead / p.R;
  result.threads = threads;
  StreamMiner miner(streamSettingsOf(p), runWiring(p, log, threads, result, options, streamWall));
  std::optional<ReferenceAhead> ahead;  // goes before the miner and the files it reads
  Streamed streamed;
  if (checked) {
    streamChecked(*checked, miner, p, result.batches, threads, *readers, ahead, streamed, streamWall);
  } else {
    TransactionReader stream = openStream(p, options, dataStream.get());
    streamInOrder(stream, miner, p, result.batches, threads, ahead, streamed, streamWall);
  }
  streamed.cpu = ahead ? cpuLess(streamSpan.elapsed(), ahead->miningCpu()) : streamSpan.elapsed();
  finish(miner, p, out, log, streamed, ahead, result);
  debugFile.close();
  if (options.keepReferenceRange) result.referenceRange = std::move(streamed.range);
  return result;
}

}  // namespace skarnel
