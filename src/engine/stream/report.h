// The end of a run: CPU times, result blocks, the comparison of the stream
// output with the reference output, and the final report.
#pragma once

#include <sys/resource.h>
#include <cstdint>
#include <vector>

#include "engine/base/log.h"
#include "engine/itemset_pool.h"
#include "engine/stream/run_result.h"

namespace skarnel {

// Whose CPU a span reads: the whole process's (every thread), or only the
// thread that made the span.
enum class CpuOf { process, callingThread };

// Reads the CPU usage of `of` at construction; elapsed() gives the span
// since. A callingThread span counts nothing that other threads use (idle
// workers waking, a reading thread): the cost of work done on one thread,
// whatever the number of threads around it. REQUIRES for callingThread:
// elapsed() is called on the thread that made the span.
class CpuSpan {
 public:
  explicit CpuSpan(CpuOf of = CpuOf::process);
  CpuTimes elapsed() const;

 private:
  int who_;
  rusage start_{};
};

// Seconds and microseconds differences taken as integers, summed in double,
// stored as float.
CpuTimes cpuTimesBetween(const rusage& start, const rusage& end);

// "User time : %f seconds\n" and "System time : %f seconds\n\n".
void printTimes(Output& to, const CpuTimes& t);

// Title, rule, then per size index s: "Size %d\n", "~~~~~~~\n" and every
// entry as "%d " per item and "\t%d\n" with its count; to both streams.
void printResultBlock(Log& log, const char* title, const char* rule, const std::vector<EntryArray>& perSize);

// 1 when some entry of b has a's size and equal items position by position.
bool compareItemset(const ItemsetEntry& a, const EntryArray& b);
// Entries of `stream` not in `reference`.
int32_t compareFalsePos(const EntryArray& stream, const EntryArray& reference);
// Entries of `reference` not in `stream`.
int32_t compareFalseNeg(const EntryArray& stream, const EntryArray& reference);

// Per size: the outputs' lengths and the false positives and negatives.
// `n0` and `entriesStored` are left for the caller.
std::vector<SizeReport> compareResult(const std::vector<EntryArray>& stream, const std::vector<EntryArray>& reference);

// "Final Result", K, D and the seven lines of every size, to both streams.
void printFinalReport(Log& log, int32_t topK, int32_t D, const std::vector<SizeReport>& sizes);

}  // namespace skarnel
