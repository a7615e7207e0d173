// The transactions of a stream, read from its bytes in one of the formats:
// the program's own (a length, then that many item ids) or items as words
// (fimi, spmf, csv), mapped to dense ids as they first appear.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/transactions.h"
#include "tools/item_names.h"
#include "tools/stream/byte_source.h"
#include "tools/stream/item_namer.h"

namespace skarnel::tools {

enum class StreamFormat {
  kOwn,   // whitespace-separated integers: a length L, then L ids in 0..numItem-1
  kFimi,  // one transaction per line, items (any words) separated by blanks
  kSpmf,  // as kFimi; lines starting with #, % or @ are metadata, @ITEM=<word>=<name> names a word
  kCsv,   // one basket per line, items separated by commas, "quoted, items" allowed
};

// "own", "fimi", "spmf", "csv"; nullopt for any other text.
std::optional<StreamFormat> streamFormatNamed(std::string_view name);

// The longest transaction taken, in items, in every format: a bound that
// keeps one bad line from holding the memory of millions of ids.
inline constexpr int32_t kMaxTransactionItems = 100000;
// The longest line of the word formats, in bytes (its line end aside).
inline constexpr size_t kMaxLineBytes = size_t{1} << 20;

// Reads transactions one at a time, as the bytes come. In the own format a
// repeated id, an id outside 0..numItem-1 or a length of 0 is a fault; in
// the word formats an item given twice in one transaction is kept once, a
// line with no item is no transaction, and the numItem-th distinct item is
// the last one taken. Faults throw RunError (status 1) with one line naming
// the source and the transaction's number in the stream (from 0), and in the
// word formats its line: "<source>: transaction 17: item 70000 outside
// 0..16469", "<source>: line 20 (transaction 17): ...". Memory: one buffer,
// one line, and the distinct names seen.
class TransactionSource {
 public:
  // Borrows `bytes`.
  TransactionSource(ByteSource& bytes, StreamFormat format, int32_t numItem);

  // Appends the next transaction's ids to `items`, in the order written;
  // false (nothing appended) when the source ended or a stop came first. A
  // stop inside a transaction or a line drops what there is of it.
  bool next(std::vector<int32_t>& items);

  int64_t taken() const { return taken_; }      // transactions given so far
  int32_t longest() const { return longest_; }  // longest of them
  int32_t numItem() const { return numItem_; }
  // The names by id in the word formats; null in the own format.
  const ItemNames* names() const;

 private:
  bool nextOwn(std::vector<int32_t>& items);
  bool nextWords(std::vector<int32_t>& items);
  bool nextToken(int64_t& value);
  bool shortNumber(int64_t& value);
  bool nextLine(std::string_view& line);
  bool refill();
  bool addWord(std::string_view word, std::vector<int32_t>& items);
  void wordsOf(std::string_view line, std::vector<int32_t>& items);
  void taking(std::vector<int32_t>& items, size_t start);
  [[noreturn]] void fault(const std::string& what) const;

  ByteSource& bytes_;
  StreamFormat format_;
  int32_t numItem_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
  int64_t taken_ = 0;
  int64_t line_ = 0;  // number of the line last read (word formats), from 1
  int32_t longest_ = 0;
  std::string token_;  // the last token read (own format), as written
  std::string held_;   // a line that spans refills
  RepeatCheck repeats_;
  ItemNamer namer_;
};

}  // namespace skarnel::tools
