#include "tools/import/readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "support/test_util.h"

namespace skarnel::tools {
namespace {

struct Case {
  const char* name;
  Format format;
  std::string input;
  std::string data;  // data.txt expected
  ItemNames names;
  int64_t emptySkipped = 0;
  int64_t repeatsDropped = 0;
  std::vector<std::string> notes = {};
};

void expectRead(const Case& c) {
  SCOPED_TRACE(c.name);
  const Dataset d = readDataset(c.format, "in.txt", c.input);
  EXPECT_EQ(transactionText(d), c.data);
  EXPECT_EQ(d.names, c.names);
  EXPECT_EQ(d.emptySkipped, c.emptySkipped);
  EXPECT_EQ(d.repeatsDropped, c.repeatsDropped);
  EXPECT_EQ(d.notes, c.notes);
}

TEST(ImportReaders, Fimi) {
  const Case cases[] = {
      {"integers, ids in order of first appearance",
       Format::kFimi,
       "5 3 9\n3 7\n",
       "3 0 1 2\n2 1 3\n",
       {"5", "3", "9", "7"}},
      {"any tokens, tabs and runs of blanks",
       Format::kFimi,
       "milk\t bread  eggs\nbread\n",
       "3 0 1 2\n1 1\n",
       {"milk", "bread", "eggs"}},
      {"CRLF and a last line without a line end",
       Format::kFimi,
       "a b\r\nc\r\nb a",
       "2 0 1\n1 2\n2 1 0\n",
       {"a", "b", "c"}},
      {"empty lines (blanks only, too) skipped and counted",
       Format::kFimi,
       "a\n\n  \r\nb\n\n",
       "1 0\n1 1\n",
       {"a", "b"},
       3},
      {"repeats kept once where they first stood", Format::kFimi, "x y x x\ny y\n", "2 0 1\n1 1\n", {"x", "y"}, 0, 3},
  };
  for (const Case& c : cases) expectRead(c);
}

TEST(ImportReaders, Spmf) {
  const Case cases[] = {
      {"metadata lines skipped",
       Format::kSpmf,
       "# comment\n%note\n@CONVERTED_FROM_TEXT\n1 2\n2 3\n",
       "2 0 1\n2 1 2\n",
       {"1", "2", "3"}},
      {"@ITEM names, anywhere, with blanks and '=' in them",
       Format::kSpmf,
       "@ITEM=1=whole milk\n1 2\n@ITEM=2=a=b\n3 1\n@ITEM=9=never used\n",
       "2 0 1\n2 2 0\n",
       {"whole milk", "a=b", "3"},
       0,
       0,
       {"items named by @ITEM lines: 2"}},
      {"same name twice is fine; empty lines and repeats",
       Format::kSpmf,
       "@ITEM=1=x\n@ITEM=1=x\n\n1 1\r\n",
       "1 0\n",
       {"x"},
       1,
       1,
       {"items named by @ITEM lines: 1"}},
      {"a name ending in CR (a CR CR LF line end) loses it",
       Format::kSpmf,
       "@ITEM=1=a\r\r\n@ITEM=2=b\r\n1 2\n",
       "2 0 1\n",
       {"a", "b"},
       0,
       0,
       {"items named by @ITEM lines: 2"}},
  };
  for (const Case& c : cases) expectRead(c);
}

TEST(ImportReaders, Csv) {
  const Case cases[] = {
      {"plain baskets, blanks around items dropped",
       Format::kCsv,
       "milk, bread ,eggs\nbread\n",
       "3 0 1 2\n1 1\n",
       {"milk", "bread", "eggs"}},
      {"quotes: commas, doubled quotes, blanks kept inside",
       Format::kCsv,
       "\"eggs, large\",\"12\"\" pizza\"\n \" a \" , b\n",
       "2 0 1\n2 2 3\n",
       {"eggs, large", "12\" pizza", " a ", "b"}},
      {"CRLF, an empty basket, repeats", Format::kCsv, "a,b,a\r\n\r\nb,\"a\"\r\n", "2 0 1\n2 1 0\n", {"a", "b"}, 1, 1},
      {"empty fields skipped and noted; a basket of empty fields is empty",
       Format::kCsv,
       "a,,b,\n,,\n",
       "2 0 1\n",
       {"a", "b"},
       1,
       0,
       {"empty items skipped (as in \"a,,b\"): 5"}},
  };
  for (const Case& c : cases) expectRead(c);
}

TEST(ImportReaders, Pairs) {
  const Case cases[] = {
      {"comma, rows of a transaction apart, order of first appearance",
       Format::kPairs,
       "7,milk\n3,bread\n7,eggs\n3,milk\n",
       "2 0 1\n2 2 0\n",
       {"milk", "eggs", "bread"}},
      {"a header line, CRLF, quoted items",
       Format::kPairs,
       "tid,item\r\n1,\"eggs, large\"\r\n1,milk\r\n2,milk\r\n",
       "2 0 1\n1 1\n",
       {"eggs, large", "milk"},
       0,
       0,
       {"line 1 taken as the header: 'tid', 'item'"}},
      {"tabs, items with blanks, empty lines ignored",
       Format::kPairs,
       "t1\twhole milk\n\nt2\tbread\nt1\tbread\n",
       "2 0 1\n1 1\n",
       {"whole milk", "bread"}},
      {"blanks, repeats", Format::kPairs, "1 a\n1  b\n1 a\n2 b\n", "2 0 1\n1 1\n", {"a", "b"}, 0, 1},
      {"no header when the first row's transaction is a number",
       Format::kPairs,
       "5 x\nfive y\n",
       "1 0\n1 1\n",
       {"x", "y"}},
  };
  for (const Case& c : cases) expectRead(c);
}

TEST(ImportReaders, BadInputNamesFileLineAndFault) {
  std::string longQuotedItem(1, '"');
  longQuotedItem.append(100000, 'z').append("\"x\n");
  const struct {
    Format format;
    std::string input;
    std::string message;
  } cases[] = {
      {Format::kSpmf, "1 2\n@ITEM=3\n", "line 2: expected '@ITEM=<id>=<name>'"},
      {Format::kSpmf, "@ITEM==x\n", "line 1: expected '@ITEM=<id>=<name>'"},
      {Format::kSpmf, "@ITEM=4=\n", "line 1: expected '@ITEM=<id>=<name>'"},
      {Format::kSpmf, "@ITEM=4=a\n4\n@ITEM=4=b\n", "line 3: item '4' is named twice: 'a' and 'b'"},
      {Format::kSpmf, "4\n@ITEM=4=a\tb\n",
       "line 2: the name of item '4' holds a tab or a line break, which items.txt cannot hold"},
      {Format::kCsv, "a\n\"b,c\n", "line 2: a quoted item is not closed on its line (items cannot hold line breaks)"},
      {Format::kCsv, "\"b\"c,d\n", "line 1: text after the closing quote of item 'b' (put the whole item in quotes)"},
      {Format::kCsv, "a,b\"c\n",
       "line 1: a quote inside the unquoted item 'b\"c' (quote the whole item and write each quote in it twice)"},
      {Format::kCsv, "x\n\"a\tb\"\n",
       "line 2: item 'a\\x09b' holds a tab or a line break, which items.txt cannot hold"},
      {Format::kPairs, "1,a\n2,b,c\n", "line 2: expected two columns (transaction, item), found 3"},
      {Format::kPairs, "1\ta\n\n2\n", "line 3: expected two columns (transaction, item), found 1"},
      {Format::kPairs, "1 a\n2 b c\n",
       "line 2: expected two columns (transaction, item), found 3 (an item holding blanks needs a comma or a tab "
       "between the columns)"},
      {Format::kPairs, "1,a\n,b\n", "line 2: the transaction column is empty"},
      {Format::kPairs, "1,a\n2,\"\"\n", "line 2: the item column is empty"},
      {Format::kPairs, "1,a\n2,\"b\n",
       "line 2: a quoted item is not closed on its line (items cannot hold line breaks)"},
      // No control byte of the data reaches the terminal, and a long item is cut.
      {Format::kCsv, "a,b\x1b[2J\"c\n",
       "line 1: a quote inside the unquoted item 'b\\x1b[2J\"c' (quote the whole item and write each quote in it "
       "twice)"},
      {Format::kCsv, longQuotedItem,
       "line 1: text after the closing quote of item '" + std::string(80, 'z') + "...' (put the whole item in quotes)"},
      {Format::kSpmf, "@ITEM=\x07=a\n@ITEM=\x07=b\n", "line 2: item '\\x07' is named twice: 'a' and 'b'"},
      {Format::kSpmf, "1\n@ITEM=1=a\rb\n",
       "line 2: the name of item '1' holds a tab or a line break, which "
       "items.txt cannot hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(testing::failureOf([&] { readDataset(c.format, "in.csv", c.input); }),
              std::make_pair("in.csv: " + c.message + "\n", 1));
  }
}

// --- Random data written in every format and read back ---------------------

using Basket = std::vector<std::string>;

std::vector<Basket> randomBaskets(std::mt19937& random) {
  const std::vector<std::string> vocabulary = {"milk", "bread", "a,b", "say\"hi\"", "7", "x=y", "#not-meta", "eggs"};
  std::uniform_int_distribution<size_t> item(0, vocabulary.size() - 1);
  std::uniform_int_distribution<int> length(0, 6);
  std::vector<Basket> baskets(30);
  for (Basket& b : baskets)
    for (int n = length(random); n > 0; --n) b.push_back(vocabulary[item(random)]);
  return baskets;
}

std::string csvItem(const std::string& item) {
  if (item.find_first_of(",\"") == std::string::npos) return item;
  std::string quoted = "\"";
  for (char c : item) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string asCsv(const std::vector<Basket>& baskets) {
  std::string text;
  for (const Basket& b : baskets) {
    for (size_t i = 0; i < b.size(); ++i) text.append(i == 0 ? "" : ",").append(csvItem(b[i]));
    text += "\r\n";
  }
  return text;
}

std::string asFimi(const std::vector<Basket>& baskets) {
  std::string text;
  for (const Basket& b : baskets) {
    for (size_t i = 0; i < b.size(); ++i) text.append(i == 0 ? "" : " ").append(b[i]);
    text += "\n";
  }
  return text;
}

// Rows "t<index>,<item>" of the non-empty baskets, shuffled, with a header.
struct PairsFile {
  std::string text;
  std::vector<Basket> baskets;  // in order of first appearance in the rows
};

PairsFile asPairs(const std::vector<Basket>& baskets, std::mt19937& random) {
  std::vector<std::pair<size_t, std::string>> rows;
  for (size_t t = 0; t < baskets.size(); ++t)
    for (const std::string& item : baskets[t]) rows.emplace_back(t, item);
  std::shuffle(rows.begin(), rows.end(), random);
  PairsFile file{"basket,item\n", {}};
  std::vector<int> slot(baskets.size(), -1);
  for (const auto& [t, item] : rows) {
    file.text += std::to_string(t) + "," + csvItem(item) + "\n";
    if (slot[t] < 0) {
      slot[t] = static_cast<int>(file.baskets.size());
      file.baskets.emplace_back();
    }
    file.baskets[static_cast<size_t>(slot[t])].push_back(item);
  }
  return file;
}

// What import must give for `baskets`, counted plainly.
struct Expected {
  std::string data;
  ItemNames names;
  int64_t empty = 0;
  int64_t repeats = 0;
};

Expected expectedOf(const std::vector<Basket>& baskets) {
  Expected e;
  for (const Basket& b : baskets) {
    std::vector<std::string> kept;
    for (const std::string& item : b) {
      if (std::find(kept.begin(), kept.end(), item) != kept.end()) {
        ++e.repeats;
        continue;
      }
      kept.push_back(item);
      if (std::find(e.names.begin(), e.names.end(), item) == e.names.end()) e.names.push_back(item);
    }
    if (kept.empty()) {
      ++e.empty;
      continue;
    }
    e.data += std::to_string(kept.size());
    for (const std::string& item : kept)
      e.data.append(" ").append(std::to_string(std::find(e.names.begin(), e.names.end(), item) - e.names.begin()));
    e.data += "\n";
  }
  return e;
}

void expectGives(const Dataset& d, const Expected& e) {
  EXPECT_EQ(transactionText(d), e.data);
  EXPECT_EQ(d.names, e.names);
  EXPECT_EQ(d.emptySkipped, e.empty);
  EXPECT_EQ(d.repeatsDropped, e.repeats);
}

TEST(ImportReaders, RandomDataReadsBackInEveryFormat) {
  std::mt19937 random(20261224);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    const std::vector<Basket> baskets = randomBaskets(random);
    expectGives(readDataset(Format::kCsv, "in", asCsv(baskets)), expectedOf(baskets));
    expectGives(readDataset(Format::kFimi, "in", asFimi(baskets)), expectedOf(baskets));  // no item holds a blank
    const PairsFile pairs = asPairs(baskets, random);
    expectGives(readDataset(Format::kPairs, "in", pairs.text), expectedOf(pairs.baskets));
  }
}

// Any text either reads into a well-formed data set or fails with one line
// naming the file: ids dense and in range, no id twice in a transaction, no
// empty transaction, every name used.
void expectWellFormed(const Dataset& d) {
  std::vector<bool> used(d.names.size(), false);
  size_t start = 0;
  for (size_t end : d.ends) {
    ASSERT_LT(start, end);
    std::vector<bool> seen(d.names.size(), false);
    for (size_t at = start; at < end; ++at) {
      const auto id = static_cast<size_t>(d.items[at]);
      ASSERT_LT(id, d.names.size());
      EXPECT_FALSE(seen[id]);
      seen[id] = used[id] = true;
    }
    start = end;
  }
  EXPECT_EQ(start, d.items.size());
  EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
}

TEST(ImportReaders, AnyTextReadsWellOrFailsWithOneLine) {
  const std::string alphabet = "ab1 \t\n\r,\"@#=%";
  std::mt19937 random(99);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 60);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += alphabet[pick(random)];
    for (Format format : {Format::kFimi, Format::kSpmf, Format::kCsv, Format::kPairs}) {
      SCOPED_TRACE(std::string(formatName(format)) + ": " + text);
      try {
        expectWellFormed(readDataset(format, "in", text));
      } catch (const RunError& e) {
        EXPECT_TRUE(e.message().starts_with("in: line ")) << e.message();
        EXPECT_EQ(std::count(e.message().begin(), e.message().end(), '\n'), 1) << e.message();
        EXPECT_EQ(e.status(), 1);
      }
    }
  }
}

}  // namespace
}  // namespace skarnel::tools
