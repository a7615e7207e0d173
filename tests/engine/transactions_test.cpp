#include "engine/transactions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/errors.h"
#include "support/files.h"
#include "support/pipe_source.h"
#include "support/test_util.h"

namespace skarnel {
namespace {

using e2e::TempDir;
using testing::failureOf;
using Ints = std::vector<int32_t>;
using Transactions = std::vector<Ints>;

const std::string kCannotOpen = "File data.txt cannot be opened!\n";

// Five transactions over the items 0..9.
const std::string kFive = "3 4 1 7\n1 9\n4 0 2 3 8\n2 5 6\n5 9 8 7 6 5\n";
const Transactions kFiveList = {{4, 1, 7}, {9}, {0, 2, 3, 8}, {5, 6}, {9, 8, 7, 6, 5}};

Transactions listOf(const TransactionBlock& block) {
  Transactions all;
  for (int32_t t = 0; t < block.size(); ++t) all.emplace_back(block[t].begin(), block[t].end());
  return all;
}

// The transactions `text` as data.txt in a folder of its own.
struct DataFile : e2e::TempFile {
  explicit DataFile(const std::string& text) : TempFile("data.txt", text) {}
};

TransactionBlock range(const DataFile& file, int32_t numItem, int64_t first, int32_t count) {
  return readRange(file.path, numItem, first, count, kCannotOpen, 0);
}

TEST(Transactions, ReadsRanges) {
  const DataFile file(kFive);
  struct Row {
    int64_t first;
    int32_t count;
    Transactions want;
  };
  const std::vector<Row> rows = {
      {0, 5, kFiveList},
      {0, 2, {kFiveList[0], kFiveList[1]}},
      {2, 3, {kFiveList[2], kFiveList[3], kFiveList[4]}},
      {4, 1, {kFiveList[4]}},
      {3, 0, {}},
      {5, 0, {}},
      {-1, 2, {kFiveList[0], kFiveList[1]}},  // a negative first index skips nothing
      {-1000, 5, kFiveList},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("first " + std::to_string(row.first) + ", count " + std::to_string(row.count));
    const TransactionBlock block = range(file, 10, row.first, row.count);
    EXPECT_EQ(listOf(block), row.want);
    EXPECT_EQ(block.first, std::max<int64_t>(row.first, 0));
    EXPECT_EQ(block.numItem, 10);
  }
}

TEST(Transactions, LineLayoutCarriesNoMeaning) {
  const std::vector<std::string> layouts = {
      "3 4 1 7 1 9 4 0 2 3 8 2 5 6 5 9 8 7 6 5",                                  // all on one line
      "3\n4\n1\n7\n1\n9\n4\n0\n2\n3\n8\n2\n5\n6\n5\n9\n8\n7\n6\n5",               // one token per line
      "3 4 1\n7 1\n9 4 0 2 3\n8 2 5 6 5 9\n8 7\n6 5\n",                           // split and shared lines
      "\r\n  3\t4 1 7\r\n1 9\r\n\r\n4 0  2 3 8\r\n2 5 6\r\n5 9 8 7 6 5\r\n\n\n",  // CRLF, tabs, blanks
      "+3 4 1 7\n1 9\n4 0 2 3 8\n2 5 6\n5 9 8 7 6 005\n",                         // signs and leading zeros
  };
  for (size_t i = 0; i < layouts.size(); ++i) {
    SCOPED_TRACE("layout " + std::to_string(i));
    const DataFile file(layouts[i]);
    EXPECT_EQ(listOf(range(file, 10, 0, 5)), kFiveList);
  }
}

TEST(Transactions, SequentialBatchesInOnePass) {
  const DataFile file(kFive);
  TransactionReader reader(file.path, 10, kCannotOpen, 0);
  EXPECT_EQ(reader.position(), 0);
  EXPECT_FALSE(reader.atEnd());
  reader.skip(1);
  EXPECT_EQ(reader.position(), 1);
  const TransactionBlock a = reader.read(2);
  const TransactionBlock b = reader.read(2);
  EXPECT_EQ(listOf(a), (Transactions{kFiveList[1], kFiveList[2]}));
  EXPECT_EQ(listOf(b), (Transactions{kFiveList[3], kFiveList[4]}));
  EXPECT_EQ(a.first, 1);
  EXPECT_EQ(b.first, 3);
  EXPECT_EQ(reader.position(), 5);
  EXPECT_TRUE(reader.atEnd());
  reader.skip(0);
  reader.skip(-4);
  EXPECT_EQ(reader.position(), 5);
  EXPECT_EQ(reader.read(0).size(), 0);
}

TEST(Transactions, OnlyWhiteSpaceLeftIsTheEnd) {
  const DataFile file("1 3\n \t\r\n\n");
  TransactionReader reader(file.path, 5, kCannotOpen, 0);
  EXPECT_FALSE(reader.atEnd());
  reader.read(1);
  EXPECT_TRUE(reader.atEnd());
}

TEST(Transactions, LongestLengths) {
  const DataFile file(kFive);
  TransactionReader reader(file.path, 10, kCannotOpen, 0);
  reader.skip(1);                                 // length 3
  const TransactionBlock block = reader.read(3);  // lengths 1, 4, 2
  EXPECT_EQ(block.longestBefore, 3);
  EXPECT_EQ(block.longestThrough(), 4);
  EXPECT_EQ(reader.longestSoFar(), 4);
  reader.read(1);  // length 5
  EXPECT_EQ(reader.longestSoFar(), 5);
}

TEST(Transactions, CannotOpenGivesTheCallersMessageAndStatus) {
  TempDir dir;
  const std::string path = (dir / "missing.txt").string();
  EXPECT_EQ(failureOf([&] { readRange(path, 10, 0, 1, "File missing.txt cannot be opened!\n", 0); }),
            std::make_pair(std::string("File missing.txt cannot be opened!\n"), 0));
  EXPECT_EQ(failureOf([&] { TransactionReader reader(path, 10, "no data\n", 1); }),
            std::make_pair(std::string("no data\n"), 1));
}

// Faulty files, each with the range read from it and the fault named.
struct BadData {
  const char* what;
  std::string text;
  int64_t first;
  int32_t count;
  std::string fault;  // after "<path>: "
};

// numItem is 10 in every row.
std::vector<BadData> badData() {
  return {
      {"length not an integer", "2 1 2\nx 1\n", 0, 2, "transaction 1: length 'x' is not an integer"},
      {"length with a fraction", "1.5 1 2\n", 0, 1, "transaction 0: length '1.5' is not an integer"},
      {"item not an integer", "2 1 2\n3 1 a 2\n", 0, 2, "transaction 1: item 'a' is not an integer"},
      {"item with trailing letters", "2 1 2b\n", 0, 1, "transaction 0: item '2b' is not an integer"},
      {"a sign alone", "2 1 -\n", 0, 1, "transaction 0: item '-' is not an integer"},
      {"item beyond 32 bits", "1 99999999999\n", 0, 1, "transaction 0: item 99999999999 outside 0..9"},
      {"length beyond 32 bits", "4294967297 1\n", 0, 1, "transaction 0: length 4294967297 outside 1..10"},
      {"length 0", "2 1 2\n0\n1 3\n", 0, 3, "transaction 1: length 0 outside 1..10"},
      {"negative length", "-2 1 2\n", 0, 1, "transaction 0: length -2 outside 1..10"},
      {"length above numItem", "11 0 1 2 3 4 5 6 7 8 9 0\n", 0, 1, "transaction 0: length 11 outside 1..10"},
      {"length numItem is fine, repeat is not", "10 0 1 2 3 4 5 6 7 8 8\n", 0, 1, "transaction 0: item 8 repeated"},
      {"negative item", "2 1 2\n2 -1 3\n", 0, 2, "transaction 1: item -1 outside 0..9"},
      {"item numItem", "2 1 10\n", 0, 1, "transaction 0: item 10 outside 0..9"},
      {"repeated item", "3 4 1 4\n", 0, 1, "transaction 0: item 4 repeated"},
      {"file ends before the range", "2 1 2\n1 3\n", 0, 3, "transaction 2: the file ends before this transaction"},
      {"empty file", "", 0, 1, "transaction 0: the file ends before this transaction"},
      {"file ends inside a transaction", "2 1 2\n3 1 2\n", 0, 2, "transaction 1: the file ends inside it"},
      {"bad data among the skipped", "2 1 1\n1 3\n1 4\n", 2, 1, "transaction 0: item 1 repeated"},
      {"file ends while skipping", "1 3\n", 3, 1, "transaction 1: the file ends before this transaction"},
      {"a NUL byte in an item",
       std::string("2 1 2\0"
                   "5\n",
                   9),
       0, 1, "transaction 0: item '2\\x005' is not an integer"},
      {"a control byte in a length", "\x1b[1 3\n", 0, 1, "transaction 0: length '\\x1b[1' is not an integer"},
      {"64 characters are an integer", "1 " + std::string(63, '0') + "3\n1 " + std::string(65, '0') + "\n", 0, 2,
       "transaction 1: a token longer than 64 characters: '" + std::string(40, '0') + "'"},
      {"a long token while skipping", "1 " + std::string(100, '7') + "\n", 1, 1,
       "transaction 0: a token longer than 64 characters: '" + std::string(40, '7') + "'"},
  };
}

TEST(Transactions, BadDataIsNamed) {
  for (const BadData& row : badData()) {
    SCOPED_TRACE(row.what);
    const DataFile file(row.text);
    EXPECT_EQ(failureOf([&] { range(file, 10, row.first, row.count); }),
              std::make_pair(file.path + ": " + row.fault + "\n", 1));
  }
}

// Bytes held in memory read as a file of them: the same transactions and
// faults, counted from the index given for the first, with the longest
// length given for those before; a token that ends with the bytes is whole.
TEST(Transactions, BytesInMemoryReadAsTheFile) {
  for (const BadData& row : badData()) {
    SCOPED_TRACE(row.what);
    TransactionReader reader(std::span<const char>(row.text), "bytes", 10);
    EXPECT_EQ(failureOf([&] {
                reader.skip(row.first);
                reader.read(row.count);
              }),
              std::make_pair("bytes: " + row.fault + "\n", 1));
  }
  const std::string_view tail = std::string_view(kFive).substr(12);  // from the third transaction on
  ASSERT_EQ(tail.substr(0, 10), "4 0 2 3 8\n");
  TransactionReader reader(std::span<const char>(tail.data(), tail.size() - 1), "bytes", 10, 2, 3);
  const TransactionBlock block = reader.read(3);
  EXPECT_EQ(block.first, 2);
  EXPECT_EQ(block.longestBefore, 3);
  EXPECT_EQ(listOf(block), Transactions(kFiveList.begin() + 2, kFiveList.end()));
  EXPECT_EQ(reader.bytePosition(), tail.size() - 1);
  EXPECT_EQ(failureOf([&] { reader.read(1); }),
            std::make_pair(std::string("bytes: transaction 5: the file ends before this transaction\n"), 1));
}

// Random text of plain and odd tokens, laid out anyhow. A reader taking one
// byte at a time (every token read a character at a time), readers taking
// larger buffers and one over the bytes in memory (whole transactions at
// once where they can) read the same transactions and stop at the same fault;
// text without odd tokens reads back as made.
TEST(Transactions, EveryWayOfReadingGivesTheSameTransactionsAndFaults) {
  const int32_t numItem = 10;
  const std::vector<std::string> odd = {"-1",
                                        "+3",
                                        "007",
                                        "x",
                                        "10",
                                        "4294967296",
                                        "2b",
                                        "-0",
                                        "000000000005",
                                        std::string(64, '0'),
                                        std::string(70, '1'),
                                        "1234567890"};
  const std::vector<std::string> spaces = {" ", " ", " ", "\n", "\t", "  ", "\r\n", " \n "};
  std::mt19937 random(4242);
  const auto chance = [&](int in) { return random() % static_cast<unsigned>(in) == 0; };
  for (int round = 0; round < 400; ++round) {
    std::string text;
    Transactions made;
    bool plain = true;
    const auto token = [&](const std::string& t) {
      const bool isOdd = chance(60);
      plain = plain && !isOdd;
      text += isOdd ? odd[random() % odd.size()] : t;
      text += chance(5) ? spaces[random() % spaces.size()] : " ";
    };
    for (int t = 0, count = static_cast<int>(random() % 40) + 1; t < count; ++t) {
      Ints ids(static_cast<size_t>(numItem));
      std::iota(ids.begin(), ids.end(), 0);
      std::shuffle(ids.begin(), ids.end(), random);
      ids.resize(random() % 6 + 1);
      if (ids.size() > 1 && chance(40)) {
        ids.back() = ids.front();
        plain = false;
      }
      token(std::to_string(ids.size()));
      for (int32_t id : ids) token(std::to_string(id));
      text += "\n";
      made.push_back(ids);
    }
    const DataFile file(text);
    const auto outcome = [&](TransactionReader&& reader) {
      Transactions read;
      const auto failure = failureOf([&] {
        while (!reader.atEnd()) read.push_back(listOf(reader.read(1)).front());
      });
      return std::make_pair(read, failure);
    };
    const auto fromFile = [&](size_t bytes) {
      return outcome(TransactionReader(FilePtr(std::fopen(file.path.c_str(), "rb")), "data", numItem, bytes));
    };
    const auto expected = fromFile(1);
    SCOPED_TRACE(text);
    EXPECT_EQ(fromFile(7), expected);
    EXPECT_EQ(fromFile(kReadBufferBytes), expected);
    EXPECT_EQ(outcome(TransactionReader(std::span<const char>(text), "data", numItem)), expected);
    if (plain) {
      EXPECT_EQ(expected, std::make_pair(made, std::make_pair(std::string("(no failure)"), -1)));
    }
  }
}

// Tokens that straddle two reads are read whole: the same transactions and
// the same faults with any read size.
TEST(Transactions, AnyReadSizeReadsTheSame) {
  const DataFile file(kFive + "2 3 x\n");
  for (size_t bytes = 1; bytes <= 9; ++bytes) {
    SCOPED_TRACE(bytes);
    TransactionReader reader(FilePtr(std::fopen(file.path.c_str(), "rb")), file.path, 10, bytes);
    EXPECT_EQ(listOf(reader.read(5)), kFiveList);
    EXPECT_EQ(failureOf([&] { reader.read(1); }),
              std::make_pair(file.path + ": transaction 5: item 'x' is not an integer\n", 1));
  }
}

// A file that cannot be read is not an empty one; a file without white space
// (here endless) is given up after the longest possible token.
TEST(Transactions, ReadFaultsAndEndlessTokens) {
  TempDir dir;
  const std::string folder = (dir / "folder").string();
  std::filesystem::create_directory(folder);
  TransactionReader reader(folder, 10, kCannotOpen, 0);
  EXPECT_EQ(failureOf([&] { reader.atEnd(); }), std::make_pair(folder + ": cannot be read: Is a directory\n", 1));
  std::string zeros;
  for (int i = 0; i < 20; ++i) zeros += "\\x00";
  EXPECT_EQ(failureOf([&] { readRange("/dev/zero", 10, 0, 1, kCannotOpen, 0); }),
            std::make_pair("/dev/zero: transaction 0: a token longer than 64 characters: '" + zeros + "...'\n", 1));
}

// A range far longer than the file ends at the file's end, with no attempt
// to hold room for the whole range first.
TEST(Transactions, HugeRangeEndsAtTheFilesEnd) {
  const DataFile file("1 3\n1 4\n");
  EXPECT_EQ(failureOf([&] { range(file, 5, 0, INT32_MAX); }),
            std::make_pair(file.path + ": transaction 2: the file ends before this transaction\n", 1));
}

// The same id in two transactions is no repeat.
TEST(Transactions, RepeatsAreCheckedWithinOneTransactionOnly) {
  const DataFile file("2 3 4\n2 4 3\n1 3\n");
  EXPECT_EQ(listOf(range(file, 5, 0, 3)), (Transactions{{3, 4}, {4, 3}, {3}}));
}

// Transactions after the range are not read, so faults there go unnoticed.
TEST(Transactions, DataAfterTheRangeIsNotRead) {
  const DataFile file("1 3\n1 4\nbad data\n");
  EXPECT_EQ(listOf(range(file, 5, 0, 2)), (Transactions{{3}, {4}}));
}

// Random transactions over `numItem` items written as at least `bytes` bytes
// of text with mixed separators.
struct RandomData {
  Transactions all;
  std::string text;
};

RandomData randomData(uint32_t seed, int32_t numItem, size_t bytes) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> length(1, 40);
  std::uniform_int_distribution<int32_t> separator(0, 9);
  RandomData data;
  Transactions& all = data.all;
  std::string& text = data.text;
  auto space = [&] {
    const int32_t s = separator(random);
    text += s == 0 ? "\n" : s == 1 ? "\t" : s == 2 ? "  " : " ";
  };
  while (text.size() < bytes) {
    const int32_t len = length(random);
    Ints t;
    std::vector<bool> used(numItem, false);
    while (static_cast<int32_t>(t.size()) < len) {
      const int32_t id = std::uniform_int_distribution<int32_t>(0, numItem - 1)(random);
      if (used[id]) continue;
      used[id] = true;
      t.push_back(id);
    }
    text += std::to_string(len);
    for (int32_t id : t) {
      space();
      text += std::to_string(id);
    }
    text += "\n";
    all.push_back(std::move(t));
  }
  return data;
}

// A file of several buffers, with random layout, against the list it was made from.
TEST(Transactions, LargeRandomFileReadsBackExactly) {
  const int32_t numItem = 5000;
  const RandomData data = randomData(31337, numItem, size_t{3} << 20);
  const Transactions& all = data.all;
  const std::string& text = data.text;
  const DataFile file(text);
  const auto total = static_cast<int32_t>(all.size());
  EXPECT_EQ(listOf(range(file, numItem, 0, total)), all);

  // Batches one after another in one pass, after a skip.
  TransactionReader reader(file.path, numItem, kCannotOpen, 0);
  const int32_t skipped = 1234, batch = 9999;
  reader.skip(skipped);
  for (int32_t first = skipped; first + batch <= total; first += batch) {
    const TransactionBlock block = reader.read(batch);
    ASSERT_EQ(block.first, first);
    ASSERT_EQ(listOf(block), Transactions(all.begin() + first, all.begin() + first + batch));
  }
}

TEST(Transactions, AStreamReadsBackAsTheFileDoes) {
  // Short reads from a pipe split tokens and lines anywhere; the blocks are
  // those of the file, and the stream's end stops readAvailable between two
  // transactions.
  const int32_t numItem = 300;
  const RandomData data = randomData(2718, numItem, size_t{3} << 20);
  const auto total = static_cast<int32_t>(data.all.size());
  testing::PipeSource source(data.text, 4093);
  TransactionReader reader(source.stream(), "standard input", numItem);
  EXPECT_EQ(reader.name(), "standard input");
  const int32_t batch = 777;
  int32_t first = 0;
  for (; first + batch <= total; first += batch) {
    const TransactionBlock block = reader.readAvailable(batch);
    ASSERT_EQ(block.first, first);
    ASSERT_EQ(listOf(block), Transactions(data.all.begin() + first, data.all.begin() + first + batch));
  }
  const TransactionBlock last = reader.readAvailable(batch);
  EXPECT_EQ(last.size(), total - first);
  EXPECT_EQ(reader.position(), total);
  EXPECT_TRUE(reader.atEnd());
  EXPECT_EQ(reader.readAvailable(batch).size(), 0);
}

TEST(Transactions, AStreamNamesItselfInFaults) {
  testing::PipeSource source("2 1 0\n3 1 1 2\n");
  TransactionReader reader(source.stream(), "standard input", 5);
  EXPECT_EQ(failureOf([&] { reader.readAvailable(5); }),
            std::make_pair(std::string("standard input: transaction 1: item 1 repeated\n"), 1));
}

TEST(Transactions, ReadAvailableFaultsInsideATransaction) {
  const DataFile file("2 1 0\n3 1 2");
  TransactionReader reader(file.path, 5, kCannotOpen, 0);
  EXPECT_EQ(failureOf([&] { reader.readAvailable(5); }),
            std::make_pair(file.path + ": transaction 1: the file ends inside it\n", 1));
}

}  // namespace
}  // namespace skarnel
