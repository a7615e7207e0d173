// The stream's transaction source: every format read to the same ids, from
// a file and from a pipe that hands out a few bytes at a time; the names of
// the word formats; and the faults, each naming the transaction.
#include "tools/stream/transaction_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "support/files.h"
#include "support/pipe_source.h"

namespace skarnel::tools {
namespace {

using Transactions = std::vector<std::vector<int32_t>>;

// Everything one pass over a source yields, so that a file and a pipe can be compared on the same
// values.
struct Read {
  Transactions transactions;
  ItemNames names;
  int32_t longest = 0;
};

Read readAll(const std::string& path, StreamFormat format, int32_t numItem) {
  const StopSignals stop;
  ByteSource bytes(path, false, stop);
  TransactionSource source(bytes, format, numItem);
  Read read;
  // next() fills this list, and the exchange in the loop empties it again, so no item carries over
  // into the next transaction.
  std::vector<int32_t> items;
  while (source.next(items)) read.transactions.push_back(std::exchange(items, {}));
  // Holds only after a full read: a fault throws out of the loop before this line.
  EXPECT_EQ(source.taken(), static_cast<int64_t>(read.transactions.size()));
  // Null for a format without names; the list then stays empty, as the cases of the own format
  // expect.
  if (source.names() != nullptr) read.names = *source.names();
  read.longest = source.longest();
  return read;
}

struct FormatCase {
  const char* what;
  StreamFormat format;
  std::string text;
  Transactions transactions;
  ItemNames names;
};

const std::vector<FormatCase>& formatCases() {
  // In the own format line breaks are only blanks: "2\n0\n\n1 1 5" reads as length 2 with items 0
  // and 1, then length 1 with item 5. The word formats number words as they first appear, so
  // SPMF's 1, 2, 3 become ids 0, 1, 2, and only the declared 1 shows another name. In the CSV
  // case, the last line has nothing but empty fields and gives no transaction.
  static const std::vector<FormatCase> cases = {
      {"own, last line without a line end", StreamFormat::kOwn, "3 0 1 2\n2 1 2", {{0, 1, 2}, {1, 2}}, {}},
      {"own, line breaks anywhere", StreamFormat::kOwn, "2\n0\n\n1 1 5\n", {{0, 1}, {5}}, {}},
      {"fimi, repeats once, empty lines skipped, CR LF",
       StreamFormat::kFimi,
       "a b a\n\n  c  \r\nb",
       {{0, 1}, {2}, {1}},
       {"a", "b", "c"}},
      {"spmf, metadata skipped, declared names shown",
       StreamFormat::kSpmf,
       "@ITEM=1=apple\n# note\n1 2\n@CONVERTED\n2 3\n",
       {{0, 1}, {1, 2}},
       {"apple", "2", "3"}},
      {"csv, quoted commas and quotes, empty fields skipped",
       StreamFormat::kCsv,
       "\"x, y\", z ,\nz,,\"say \"\"w\"\"\"\n,\n",
       {{0, 1}, {1, 2}},
       {"x, y", "z", "say \"w\""}},
  };
  return cases;
}

TEST(TransactionSource, ReadsEveryFormatFromAFileAndFromAPipeInPieces) {
  for (const FormatCase& c : formatCases()) {
    SCOPED_TRACE(c.what);
    const e2e::TempFile file("in.txt", c.text);
    const Read fromFile = readAll(file.path, c.format, 20);
    EXPECT_EQ(fromFile.transactions, c.transactions);
    EXPECT_EQ(fromFile.names, c.names);
    // Pieces of 1 and 3 bytes cut numbers, quoted fields and the CR LF pair across reads, so a
    // parser that relied on whole lines or tokens in its buffer would fail here.
    for (size_t piece : {size_t{1}, size_t{3}}) {
      testing::PipeSource pipe(c.text, piece);
      // The pipe must outlive the read, as the path refers to its open descriptor.
      const Read fromPipe = readAll("/dev/fd/" + std::to_string(::fileno(pipe.stream())), c.format, 20);
      EXPECT_EQ(fromPipe.transactions, c.transactions) << "pieces of " << piece;
    }
  }
}

TEST(TransactionSource, CountsTheLongestTransaction) {
  const e2e::TempFile file("in.txt", "1 4\n3 0 1 2\n2 5 6\n");
  // The longest is in the middle, so neither the first nor the last length would pass for it.
  EXPECT_EQ(readAll(file.path, StreamFormat::kOwn, 20).longest, 3);
}

struct FaultCase {
  StreamFormat format;
  std::string text;
  int32_t numItem;
  std::string message;
};

// A line of distinct words: words(3) gives "w0 w1 w2 " and a line end. Distinct, because repeats
// within a line count once and would not reach the limit on items.
std::string words(int32_t count) {
  std::string line;
  for (int32_t w = 0; w < count; ++w) line.append("w").append(std::to_string(w)).append(" ");
  line.push_back('\n');
  return line;
}

TEST(TransactionSource, FaultsNameTheTransactionAndItsLine) {
  const std::vector<FaultCase> cases = {
      {StreamFormat::kOwn, "1 0\n2 0 x\n", 20, "transaction 1: item 'x' is not an integer"},
      {StreamFormat::kOwn, "1 0\n2 0", 20, "transaction 1: the input ends inside it"},
      {StreamFormat::kOwn, "0\n", 20, "transaction 0: length 0 outside 1..20"},
      {StreamFormat::kOwn, "2 3 3\n", 20, "transaction 0: item 3 repeated"},
      {StreamFormat::kOwn, "2 0 -1\n", 20, "transaction 0: item -1 outside 0..19"},
      {StreamFormat::kOwn, "2 0 20\n", 20, "transaction 0: item 20 outside 0..19"},
      // numbers of 9, 10 and 20 digits, leading zeros and a sign: each named as written
      {StreamFormat::kOwn, "1 123456789\n", 20, "transaction 0: item 123456789 outside 0..19"},
      {StreamFormat::kOwn, "1 1234567890\n", 20, "transaction 0: item 1234567890 outside 0..19"},
      {StreamFormat::kOwn, "1 99999999999999999999 ", 20, "transaction 0: item 99999999999999999999 outside 0..19"},
      {StreamFormat::kOwn, "2 0007 7\n", 20, "transaction 0: item 7 repeated"},
      {StreamFormat::kOwn, "2 +7 00020\n", 20, "transaction 0: item 00020 outside 0..19"},
      {StreamFormat::kOwn, "1 12a\n", 20, "transaction 0: item '12a' is not an integer"},
      {StreamFormat::kOwn, std::string(65, '1'), 20,
       "transaction 0: a token longer than 64 characters: '" + std::string(64, '1') + "'"},
      {StreamFormat::kOwn, "100001 0\n", 200000,
       "transaction 0: length 100001: a transaction holds at most 100000 items"},
      {StreamFormat::kFimi, "a\n\nb c\n", 2,
       "line 3 (transaction 1): item 'c' would be distinct item number 3, past numItem 2 (give a larger one with "
       "--set numItem=N)"},
      {StreamFormat::kFimi, words(100001), 200000, "line 1 (transaction 0): a transaction holds at most 100000 items"},
      {StreamFormat::kFimi, "a\n" + std::string((size_t{1} << 20) + 1, 'b'), 20,
       "line 2 (transaction 1): the line is longer than 1048576 bytes"},
  };
  for (const FaultCase& c : cases) {
    const e2e::TempFile file("in.txt", c.text);
    try {
      // The transactions before the bad one are read without complaint; the throw discards them
      // along with the local result.
      readAll(file.path, c.format, c.numItem);
      ADD_FAILURE() << "no fault for " << c.message;
    } catch (const RunError& e) {
      EXPECT_EQ(e.message(), file.path + ": " + c.message + "\n");
      // The status is checked beside the text because both travel in the same exception.
      EXPECT_EQ(e.status(), 1);
    }
  }
}

TEST(TransactionSource, AMissingFileIsOneLine) {
  const StopSignals stop;
  try {
    // The constructor itself must throw, so a missing file is reported before any transaction is
    // asked for.
    ByteSource bytes("no/such/file", false, stop);
    ADD_FAILURE() << "opened";
  } catch (const RunError& e) {
    EXPECT_EQ(e.message(), "no/such/file: cannot be opened: No such file or directory\n");
  }
}

}  // namespace
}  // namespace skarnel::tools
