// The transaction file: a sequence of transactions, each a length L followed
// by L item ids, all whitespace-separated decimal integers. Read fast, in one
// sequential pass, and checked: bad data ends the run with one line naming the
// file, the transaction's number (from 0, in file order) and the fault.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "engine/base/output.h"

namespace skarnel {

// Consecutive transactions held in memory, ids in file order.
struct TransactionBlock {
  int64_t first = 0;                // file index of the first transaction
  int32_t longestBefore = 0;        // longest length among the transactions before `first`
  int32_t numItem = 0;              // the ids were checked to lie in 0..numItem-1
  std::vector<int32_t> items;       // the ids of all transactions, back to back
  std::vector<int64_t> offsets{0};  // transaction t is items[offsets[t]..offsets[t+1])

  int32_t size() const { return static_cast<int32_t>(offsets.size() - 1); }
  std::span<const int32_t> operator[](int32_t t) const {
    return {items.data() + offsets[t], static_cast<size_t>(offsets[t + 1] - offsets[t])};
  }
  // Longest length in the block and before it.
  int32_t longestThrough() const;
};

// The white space between the file's tokens.
inline bool isTokenSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// No integer needs more characters (with sign and leading zeros to spare): a
// longer token ends the read at once, so a file without white space (a
// binary file, /dev/zero) fails fast instead of being read to its end.
inline constexpr size_t kMaxTokenChars = 64;

// The value of one token of the file, given a character at a time: an
// integer with an optional sign, saturated far beyond the 32-bit range when
// it does not fit; kNotAnInteger for any other token.
class TokenValue {
 public:
  static constexpr int64_t kNotAnInteger = INT64_MIN;

  void add(char c) {
    if (first_ && (c == '-' || c == '+')) {
      negative_ = c == '-';
    } else if (c >= '0' && c <= '9') {
      digits_ = true;
      if (v_ <= kSaturated) v_ = v_ * 10 + (c - '0');
    } else {
      valid_ = false;
    }
    first_ = false;
  }
  int64_t value() const { return !valid_ || !digits_ ? kNotAnInteger : negative_ ? -v_ : v_; }

 private:
  static constexpr int64_t kSaturated = INT64_C(1) << 40;  // beyond any 32-bit value: stop growing
  int64_t v_ = 0;
  bool negative_ = false;
  bool digits_ = false;
  bool valid_ = true;
  bool first_ = true;
};

// Bytes a reader takes from its file at a time.
inline constexpr size_t kReadBufferBytes = size_t{1} << 20;

// The ids of one transaction so far, to find a repeat: an open-addressing
// set that grows with the transaction's length, not with numItem.
class RepeatCheck {
 public:
  // Forgets every id (amortised O(1): cells are stamped per transaction).
  void startTransaction();
  // Adds `id`; false when it was added before in this transaction.
  bool add(int32_t id);

 private:
  struct Cell {
    uint32_t stamp = 0;
    int32_t id = 0;
  };
  void grow();
  bool place(std::vector<Cell>& cells, int32_t id);

  std::vector<Cell> cells_ = std::vector<Cell>(kFirstCells);
  size_t held_ = 0;
  uint32_t stamp_ = 0;
  static constexpr size_t kFirstCells = 64;
};

// Reads one transaction file from its start, transaction after transaction.
class TransactionReader {
 public:
  // Opens `path`. When it cannot be opened, throws RunError(cannotOpen,
  // cannotOpenStatus): each caller gives its own message.
  TransactionReader(std::string path, int32_t numItem, const std::string& cannotOpen, int cannotOpenStatus);
  // Reads the open stream `file` (owned), named `path` in messages,
  // `bufferBytes` (at least 1) at a time, from where it stands: its next
  // transaction has the index `firstIndex` and follows transactions of at
  // most `longestBefore` items.
  TransactionReader(FilePtr file, std::string path, int32_t numItem, size_t bufferBytes = kReadBufferBytes,
                    int64_t firstIndex = 0, int32_t longestBefore = 0);
  // Reads the open stream `stream` (borrowed, never closed, never rewound)
  // from where it stands; `name` names it in messages. Each refill takes what
  // the stream has ready, so a live source is read as it comes.
  TransactionReader(std::FILE* stream, std::string name, int32_t numItem);
  // Reads the bytes `bytes` (borrowed: they must outlive the reader) as a
  // whole file named `name`, whose first transaction has the index
  // `firstIndex` and follows transactions of at most `longestBefore` items.
  TransactionReader(std::span<const char> bytes, std::string name, int32_t numItem, int64_t firstIndex = 0,
                    int32_t longestBefore = 0);

  // Reads, checks and discards the next `count` transactions (none if <= 0);
  // fails as read does.
  void skip(int64_t count);
  // Reads and checks the next `count` transactions.
  // Throws RunError (status 1) on bad data, when the file ends first, when it
  // cannot be read ("<path>: cannot be read: <reason>") or when a token is
  // longer than any integer (64 characters); an offending token is shown as
  // quotedToken does, cut to its first 40 characters.
  TransactionBlock read(int32_t count);
  // As read, but stops early, without a fault, when the source ends between
  // two transactions: the block then holds fewer than `count`.
  TransactionBlock readAvailable(int32_t count);

  // True when only white space is left in the file; a read error throws as
  // read does.
  bool atEnd();

  int64_t position() const { return next_; }  // index of the next transaction
  // Of a reader of bytes in memory: the offset of the next byte to read.
  size_t bytePosition() const { return pos_; }
  int32_t longestSoFar() const { return longest_; }  // over all transactions passed
  const std::string& name() const { return path_; }  // the file's path, or the stream's name

 private:
  // Parses one transaction into `out` (appended), checking it.
  void readOne(std::vector<int32_t>& out);
  // readOne for a transaction of plain tokens that the bytes held hold
  // whole, without a fault; false, with nothing taken, for any other (which
  // readOne then reads a token at a time, to name its fault as it stands).
  bool readPlain(std::vector<int32_t>& out);
  bool nextToken(int64_t& value, std::string& text);
  bool nextTokenAcrossRefills(int64_t& value, std::string& text);
  bool refill();
  TransactionBlock readBlock(int32_t count, bool stopAtEnd);
  [[noreturn]] void fault(const std::string& what) const;

  std::string path_;
  int32_t numItem_;
  FilePtr owned_;              // the file opened by the reader, if any
  std::FILE* file_ = nullptr;  // what is read: owned_ or a borrowed stream
  std::vector<char> buffer_;
  const char* data_ = nullptr;  // what is parsed: buffer_'s bytes or borrowed ones
  bool inMemory_ = false;       // the borrowed bytes are the whole source
  size_t pos_ = 0;
  size_t end_ = 0;
  int64_t next_ = 0;
  int32_t longest_ = 0;
  std::string token_;             // the last token read, as written
  std::vector<int32_t> skipped_;  // ids of the transaction being skipped
  RepeatCheck repeats_;
};

// Opens `path` anew, skips `first` transactions (a first index of 0 or less
// skips nothing) and reads the next `count`.
TransactionBlock readRange(const std::string& path, int32_t numItem, int64_t first, int32_t count,
                           const std::string& cannotOpen, int cannotOpenStatus);

}  // namespace skarnel
