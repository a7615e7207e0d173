// A regular transaction file checked on several threads at once: it is cut
// at line breaks into chunks, each parsed and checked by a worker as if it
// began with a transaction. Where every chunk up to the transactions needed
// ends where its last transaction ends, the pieces join into the file's own
// parse, and a mark every few transactions records where they start, so that
// any range of them can later be parsed again, on any thread, from its bytes
// alone. Anything else (a fault, a transaction that runs across a chunk's
// end, a file that ends too soon, a read error) is left to the serial check,
// which names the fault exactly as it stands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/worker_pool.h"
#include "engine/transactions.h"

namespace skarnel {

// Bytes of a chunk, about: large enough that a chunk costs more than its
// hand-over, small enough that the workers share a file of a few megabytes.
inline constexpr int64_t kCheckChunkBytes = int64_t{1} << 20;
// A chunk's start moves to the next line break at most this far: a file
// whose lines are longer is left to the serial check.
inline constexpr int64_t kMaxLineSearch = int64_t{1} << 20;
// Transactions between two marks.
inline constexpr int64_t kTransactionsPerMark = 64;

// Workers worth starting for the check of a file of `bytes` bytes: one per
// chunk of `chunkBytes`, at least one, at most `workers`. More would only
// be started and stopped idle.
int32_t checkWorkersFor(int64_t bytes, int32_t workers, int64_t chunkBytes = kCheckChunkBytes);

class CheckedFile {
 public:
  // Checks that `path` holds at least `needed` transactions without a fault
  // among them, on `pool`'s workers (null: on the calling thread), reading
  // chunks of `chunkBytes`; what follows them is not looked at. Nothing
  // (nullopt) when that cannot be shown so: the file cannot be opened or
  // read, a chunk holds a fault before the needed transactions end, one of
  // them runs across a chunk's end, or the file ends first.
  static std::optional<CheckedFile> check(const std::string& path, int32_t numItem, int64_t needed, WorkerPool* pool,
                                          int64_t chunkBytes = kCheckChunkBytes);

  // Transactions first..first+count-1, with the first's index and the
  // longest length before it, as a TransactionReader reading the file from
  // its start gives them, read again from the file and checked again (a file
  // changed since the check fails as that reader would, with its index).
  // Safe to call from several threads at once.
  // REQUIRES: 0 <= first, 1 <= count, first + count <= needed.
  TransactionBlock read(int64_t first, int32_t count) const;
  // The same as one block, read in pieces of at most `piece` transactions on
  // `pool`'s workers (null: here). REQUIRES as read, piece >= 1.
  TransactionBlock read(int64_t first, int64_t count, int32_t piece, WorkerPool* pool) const;

  // The transactions needed, checked.
  int64_t transactions() const { return needed_; }

  // Where a transaction starts: the offset of its first byte, and the
  // longest length among the transactions before it.
  struct Mark {
    int64_t offset = 0;
    int32_t longestBefore = 0;
  };
  // The parse of one chunk as if it began with a transaction.
  struct Chunk {
    int64_t begin = 0;          // first byte
    int64_t end = 0;            // one past the last byte
    int64_t count = 0;          // transactions parsed whole and without a fault
    bool stopped = false;       // a fault, or a transaction running past `end`, came after them
    int32_t longest = 0;        // longest length among them
    std::vector<Mark> marks;    // of transactions 0, kTransactionsPerMark, ... (longestBefore within the chunk)
    int64_t first = 0;          // file index of its first transaction, once the chunks are joined
    int32_t longestBefore = 0;  // longest length before it, once joined
  };

 private:
  CheckedFile(std::string path, int32_t numItem, int64_t needed, std::vector<Chunk> chunks);
  // The mark at or before transaction `index`, and the file index it marks.
  std::pair<Mark, int64_t> markAtOrBefore(int64_t index) const;

  std::string path_;
  int32_t numItem_ = 0;
  int64_t needed_ = 0;
  std::vector<Chunk> chunks_;  // joined, in file order, up to the one that holds the last needed transaction
};

}  // namespace skarnel
