// The reference range of a run, and its transactions kept from the stream as
// they pass, so that the reference run needs no second reading.
#pragma once

#include <cstdint>

#include "engine/config.h"
#include "engine/transactions.h"

namespace skarnel {

// The noOfBatch x R transactions that end at noOfTransRead - 1, or, when
// noOfTransRead is smaller than that, the first noOfBatch x R transactions
// (the range then reaches past noOfTransRead).
struct ReferenceRange {
  int64_t first = 0;  // index of its first transaction, >= 0
  int64_t count = 0;  // transactions in it

  int64_t end() const { return first + count; }
};

ReferenceRange referenceRange(const Params& p);

// Transactions the run reads from the start of the stream: those of its
// batches and of the reference range.
int64_t transactionsNeeded(const Params& p);

// Collects the transactions of a reference range from consecutive blocks of
// the stream. Holds at most the range's transactions.
class ReferenceKeeper {
 public:
  ReferenceKeeper(ReferenceRange range, int32_t numItem);
  ReferenceKeeper(const ReferenceKeeper&) = delete;
  ReferenceKeeper& operator=(const ReferenceKeeper&) = delete;

  // Keeps the transactions of `block` that lie in the range.
  // REQUIRES: blocks come in stream order, each starting where the last one
  // ended, the first at transaction 0.
  void take(const TransactionBlock& block);

  // The range as one block, the same as reading it from the source: call
  // once, after the blocks up to the range's end were taken.
  TransactionBlock release();

 private:
  ReferenceRange range_;
  TransactionBlock kept_;
};

}  // namespace skarnel
