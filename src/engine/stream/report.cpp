/*
 * Measures CPU time as the difference of two getrusage snapshots, and prints and compares the
 * itemsets of two runs. The comparison works size by size: each direction counts the entries of
 * one list that have no match in the other, and the counts go into the per-size records that the
 * final report prints.
 */
#include "engine/stream/report.h"

#include <algorithm>

namespace skarnel {

CpuSpan::CpuSpan(CpuOf of) : who_(of == CpuOf::process ? RUSAGE_SELF : RUSAGE_THREAD) { getrusage(who_, &start_); }

CpuTimes CpuSpan::elapsed() const {
  rusage end{};
  getrusage(who_, &end);
  return cpuTimesBetween(start_, end);
}

CpuTimes cpuTimesBetween(const rusage& start, const rusage& end) {
  auto seconds = [](const timeval& a, const timeval& b) {
    // The microsecond part may be negative and the sum still comes out right: from 1.9 s to 3.1 s
    // gives s = 2 and us = -800000, so 1.2.
    const long long s = static_cast<long long>(b.tv_sec) - a.tv_sec;
    const long long us = static_cast<long long>(b.tv_usec) - a.tv_usec;
    return static_cast<float>(static_cast<double>(s) + static_cast<double>(us) * 0.000001);
  };
  return {seconds(start.ru_utime, end.ru_utime), seconds(start.ru_stime, end.ru_stime)};
}

void printTimes(Output& to, const CpuTimes& t) {
  to.print("User time : %f seconds\n", static_cast<double>(t.user));
  to.print("System time : %f seconds\n\n", static_cast<double>(t.system));
}

void printResultBlock(Log& log, const char* title, const char* rule, const std::vector<EntryArray>& perSize) {
  log.both("%s", title);
  log.both("%s", rule);
  for (size_t s = 0; s < perSize.size(); ++s) {
    log.both("Size %d\n", static_cast<int>(s));
    log.both("~~~~~~~\n");
    for (const ItemsetEntry& e : perSize[s]) {
      // Index s holds itemsets of s + 1 items, so the bound is inclusive: under "Size 0" each line
      // has one item and its count.
      for (int32_t t = 0; t <= static_cast<int32_t>(s); ++t) log.both("%d ", e.items[t]);
      log.both("\t%d\n", e.count);
    }
  }
}

bool compareItemset(const ItemsetEntry& a, const EntryArray& b) {
  return std::any_of(b.begin(), b.end(), [&](const ItemsetEntry& e) {
    // Counts are ignored: the same items with another count still match. The size test comes
    // first, so items are compared only between entries of equal size.
    return e.size == a.size && sameItems(e, std::span<const int32_t>(a.items).first(static_cast<size_t>(a.size)));
  });
}

namespace {

// Scans `in` once per entry of `from`, so the cost grows with the product of their lengths; an
// entry repeated in `from` is counted each time.
int32_t countMissing(const EntryArray& from, const EntryArray& in) {
  return static_cast<int32_t>(
      std::count_if(from.begin(), from.end(), [&](const ItemsetEntry& e) { return !compareItemset(e, in); }));
}

}  // namespace

int32_t compareFalsePos(const EntryArray& stream, const EntryArray& reference) {
  return countMissing(stream, reference);
}

int32_t compareFalseNeg(const EntryArray& stream, const EntryArray& reference) {
  return countMissing(reference, stream);
}

// REQUIRES: `reference` has at least as many sizes as `stream`, since it is indexed by the
// stream's sizes. With stream entries A, B, C and reference entries A, B, D, E at one size, it
// gives 1 false positive (C) and 2 false negatives (D, E).
std::vector<SizeReport> compareResult(const std::vector<EntryArray>& stream, const std::vector<EntryArray>& reference) {
  std::vector<SizeReport> sizes(stream.size());
  for (size_t s = 0; s < stream.size(); ++s) {
    sizes[s].streamOutput = static_cast<int32_t>(stream[s].size());
    sizes[s].bomoOutput = static_cast<int32_t>(reference[s].size());
    sizes[s].falsePositives = compareFalsePos(stream[s], reference[s]);
    sizes[s].falseNegatives = compareFalseNeg(stream[s], reference[s]);
  }
  return sizes;
}

void printFinalReport(Log& log, int32_t topK, int32_t D, const std::vector<SizeReport>& sizes) {
  log.both("Final Result\n");
  log.both("------------\n");
  log.both("K = %d\n", topK);
  log.both("D = %d\n", D);
  for (size_t s = 0; s < sizes.size(); ++s) {
    const SizeReport& r = sizes[s];
    log.both("Size %d\n", static_cast<int>(s));
    log.both("  n0                     : %d\n", r.n0);
    log.both("  no. of entries stored  : %lld\n", static_cast<long long>(r.entriesStored));
    log.both("  No. of Stream Output   : %d\n", r.streamOutput);
    log.both("  No. of BOMO Output     : %d\n", r.bomoOutput);
    log.both("  No. of false positives : %d\n", r.falsePositives);
    log.both("  No. of false negatives : %d\n", r.falseNegatives);
  }
}

}  // namespace skarnel
