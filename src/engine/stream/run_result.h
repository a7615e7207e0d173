// The plain records a finished run, a batch's progress and a run's options
// are handed out in: what the tools built on the engine include, instead of
// the stream run itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/itemset_pool.h"
#include "engine/transactions.h"

namespace skarnel {

// User and system CPU seconds of a span, as single-precision values.
struct CpuTimes {
  float user = 0;
  float system = 0;
};

// One size of the final report.
struct SizeReport {
  int32_t n0 = 0;
  int64_t entriesStored = 0;
  int32_t streamOutput = 0;
  int32_t bomoOutput = 0;
  int32_t falsePositives = 0;
  int32_t falseNegatives = 0;
};

// Where a run stands after a batch, for a progress display.
struct BatchProgress {
  int64_t batch = 0;         // batches done, from 1
  int64_t batches = 0;       // batches of the run
  int64_t transactions = 0;  // stream transactions done
  double wallSeconds = 0;    // since the stream part started
};

// How a run is carried out; none of it changes what the run writes.
struct RunOptions {
  // Called after every batch, on the thread that applies the batches.
  std::function<void(const BatchProgress&)> onBatch;
  // When set, the transactions come from this open stream (borrowed) in
  // place of the data file: read once, batch by batch, from where it stands,
  // through its descriptor (nothing may have been read from it through
  // stdio). Its length cannot be checked before the first batch: a stream
  // that ends before the run's last transaction, or bad data in it, ends the
  // run there, before any result. Null: the data file is read.
  std::FILE* data = nullptr;
  std::string dataName = "standard input";  // names `data` in messages
  // When set, the result keeps the reference range's transactions
  // (RunResult::referenceRange), e.g. for a second look at the final window
  // of a stream that cannot be read again.
  bool keepReferenceRange = false;
  // Threads that make batches ahead; 0: one per core.
  int32_t threads = 0;
};

// One size of a finished run, as the final report gives it.
struct SizeResult {
  int32_t size = 0;  // number of items, from 1
  SizeReport report;
  EntryArray stream;     // the stream output, in printed order, items ascending
  EntryArray reference;  // the reference output, in printed order, items ascending
};

// What a finished run hands out: the same figures it printed.
struct RunResult {
  int64_t streamTransactions = 0;  // transactions processed in batches
  int64_t batches = 0;
  int32_t threads = 1;  // threads the batches were made on (RunOptions::threads resolved)
  CpuTimes streamCpu;   // as printed and written to time.txt
  double streamWallSeconds = 0;
  int64_t referenceFirst = 0;  // first transaction of the reference range
  int64_t referenceCount = 0;  // transactions in it
  CpuTimes referenceCpu;
  double referenceWallSeconds = 0;
  std::vector<SizeResult> sizes;  // sizes 1..expectedK
  // The reference range's transactions when RunOptions::keepReferenceRange
  // was set, otherwise empty.
  TransactionBlock referenceRange;
};

}  // namespace skarnel
