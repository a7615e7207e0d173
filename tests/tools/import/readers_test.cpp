/*
 * Checks the readers that turn text in each import format into a Dataset: transactions of dense
 * item ids, the item names those ids index, counts of what was dropped, and notes for the user.
 * Tables of small inputs go through expectRead, and refused inputs through failureOf with their
 * exact message. The last tests use random data: baskets are written in several formats, read back
 * and compared with a plain recount, and random text must either give a well-formed Dataset or
 * fail with one line.
 */
#include "tools/import/readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "support/test_util.h"
#include "tools/import/guess.h"

namespace skarnel::tools {
namespace {

// One input with everything its reading must give. The tables fill the fields by position, so a
// new field belongs at the end with a default, or every row shifts.
struct Case {
  const char* name;
  Format format;
  std::string input;
  std::string data;  // data.txt expected
  // The position in this list is the item's id in `data`.
  ItemNames names;
  int64_t emptySkipped = 0;
  int64_t repeatsDropped = 0;
  // Compared exactly, so a row that leaves it out states that the reader adds no note.
  std::vector<std::string> notes = {};
  // The default leaves the header and the columns to the reader.
  Layout layout = {};
};

// Takes the whole outcome of one read. None of the comparisons stops the test, so one wrong case
// shows all its differences at once, under its name.
void expectRead(const Case& c) {
  SCOPED_TRACE(c.name);
  const Dataset d = readDataset(c.format, "in.txt", c.input, c.layout);
  EXPECT_EQ(transactionText(d), c.data);
  EXPECT_EQ(d.names, c.names);
  EXPECT_EQ(d.emptySkipped, c.emptySkipped);
  EXPECT_EQ(d.repeatsDropped, c.repeatsDropped);
  EXPECT_EQ(d.notes, c.notes);
}

// In the first case 5, 3 and 9 get ids 0, 1 and 2, and 7 gets 3 on the second line; the numbers in
// the file are treated as names, not as ids. In the last case "x y x x" drops two repeats and "y
// y" one, which makes 3. A line of blanks counts as empty, but the end of the final line does not
// open another one.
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

// Names may come after the items they name: "1 2" is read before @ITEM=2 appears, yet item 2 ends
// up as "a=b". Only the first '=' after the id separates, so a name may hold more of them. Item 3
// has no name line and keeps its token. The name for 9 is never used, so it is neither in the
// names nor in the note's count of 2. Naming an item twice is accepted if both names agree.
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

// Blanks are dropped around a field but kept inside quotes, and a quoted "a" is the same item as a
// bare a. In the last case "a,,b," has two empty fields and ",," has three, giving the 5 of the
// note; the second line has no item left, so it also counts as one empty basket.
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

// The note for two-column input read without a header, where no column has a name to show.
const std::string kTwoColumns = "columns read: transaction = column 1, item = column 2";

// Rows are gathered by transaction before items get their ids. In the first case transaction 7
// holds milk and eggs, so these become 0 and 1, and bread becomes 2 although its row comes before
// that of eggs; transaction 3 is then "2 2 0". Empty lines between rows are not empty
// transactions, so emptySkipped stays 0. In the last case a first row that starts with a number is
// data, even though a later id is a word.
TEST(ImportReaders, Pairs) {
  const Case cases[] = {
      {"comma, rows of a transaction apart, order of first appearance",
       Format::kPairs,
       "7,milk\n3,bread\n7,eggs\n3,milk\n",
       "2 0 1\n2 2 0\n",
       {"milk", "eggs", "bread"},
       0,
       0,
       {kTwoColumns}},
      {"a header line, CRLF, quoted items",
       Format::kPairs,
       "tid,item\r\n1,\"eggs, large\"\r\n1,milk\r\n2,milk\r\n",
       "2 0 1\n1 1\n",
       {"eggs, large", "milk"},
       0,
       0,
       {"line 1 taken as the header: ('tid', 'item')",
        "columns read: transaction = column 1 'tid', item = column 2 "
        "'item'"}},
      {"tabs, items with blanks, empty lines ignored",
       Format::kPairs,
       "t1\twhole milk\n\nt2\tbread\nt1\tbread\n",
       "2 0 1\n1 1\n",
       {"whole milk", "bread"},
       0,
       0,
       {kTwoColumns}},
      {"blanks, repeats", Format::kPairs, "1 a\n1  b\n1 a\n2 b\n", "2 0 1\n1 1\n", {"a", "b"}, 0, 1, {kTwoColumns}},
      {"no header when the first row's transaction is a number",
       Format::kPairs,
       "5 x\nfive y\n",
       "1 0\n1 1\n",
       {"x", "y"},
       0,
       0,
       {kTwoColumns}},
  };
  for (const Case& c : cases) expectRead(c);
}

// The layouts people download: each read right, or refused with one line
// naming the option that says how to read it.
const std::string kExport =
    "Member_number,Date,itemDescription\n"
    "1808,21-07-2015,tropical fruit\n"
    "2552,05-01-2015,whole milk\n"
    "1808,21-07-2015,whole milk\n"
    "1808,01-05-2015,soda\n";

// The choice of columns decides what a transaction is. By member alone, the three rows of 1808
// form one transaction, "3 0 1 2". By member and date together, the soda row of another day stands
// alone, so the same text gives three transactions. Columns are given as strings because each may
// be a number counted from 1 or a header name; without a header only numbers can work.
TEST(ImportLayouts, TablesWithTidAndItemColumns) {
  const std::string header = "line 1 taken as the header: ('Member_number', 'Date', 'itemDescription')";
  const Case cases[] = {
      {"a member's rows are one transaction",
       Format::kPairs,
       kExport,
       "3 0 1 2\n1 1\n",
       {"tropical fruit", "whole milk", "soda"},
       0,
       0,
       {header,
        "columns read: transaction = column 1 'Member_number', item = column 3 'itemDescription' (of 3; the "
        "others are not read)"},
       {Header::kAuto, {"1"}, "3"}},
      {"member and date form the transaction, by name",
       Format::kPairs,
       kExport,
       "2 0 1\n1 1\n1 2\n",
       {"tropical fruit", "whole milk", "soda"},
       0,
       0,
       {header,
        "columns read: transaction = column 1 'Member_number' + column 2 'Date', item = column 3 "
        "'itemDescription' (of 3; the others are not read)"},
       {Header::kAuto, {"Member_number", "Date"}, "itemDescription"}},
      {"no header, by number",
       Format::kPairs,
       "a,x,1\nb,y,1\nc,x,2\n",
       "2 0 1\n1 0\n",
       {"1", "2"},
       0,
       0,
       {"columns read: transaction = column 2, item = column 3 (of 3; the others are not read)"},
       {Header::kNo, {"2"}, "3"}},
  };
  for (const Case& c : cases) expectRead(c);
}

// With word ids, the first line is judged by its transaction field. "InvoiceNo" occurs nowhere
// else and differs in shape from the INV ids below it, so it is a header. An id that comes back
// later marks a row, and so does one shaped like the others: INV1, INV2 and INV30 count as one
// shape despite the differing number of digits. Header::kYes and Header::kNo overrule this
// judgement, and the last case shows that kYes works for csv baskets as well.
TEST(ImportLayouts, PairsWithWordIdsFindTheirHeaderOrAskForIt) {
  const Case cases[] = {
      {"a header above word ids",
       Format::kPairs,
       "InvoiceNo,Description\nINV000001,milk\nINV000001,bread\nINV000002,milk\n",
       "2 0 1\n1 0\n",
       {"milk", "bread"},
       0,
       0,
       {"line 1 taken as the header: ('InvoiceNo', 'Description')",
        "columns read: transaction = column 1 'InvoiceNo', item = column 2 'Description'"}},
      {"word ids without a header, the first one again later",
       Format::kPairs,
       "INV000001,milk\nINV000002,bread\nINV000001,bread\n",
       "2 0 1\n1 1\n",
       {"milk", "bread"},
       0,
       0,
       {kTwoColumns}},
      {"word ids without a header, each once",
       Format::kPairs,
       "INV1,milk\nINV2,bread\nINV30,milk\n",
       "1 0\n1 1\n1 0\n",
       {"milk", "bread"},
       0,
       0,
       {kTwoColumns}},
      {"--header no keeps the first row",
       Format::kPairs,
       "order,product\nA1,milk\n",
       "1 0\n1 1\n",
       {"product", "milk"},
       0,
       0,
       {kTwoColumns},
       {Header::kNo, {}, ""}},
      {"--header yes drops it",
       Format::kPairs,
       "o1,milk\no2,bread\n",
       "1 0\n",
       {"bread"},
       0,
       0,
       {"line 1 taken as the header: ('o1', 'milk')",
        "columns read: transaction = column 1 'o1', item = column 2 'milk'"},
       {Header::kYes, {}, ""}},
      {"csv with --header yes",
       Format::kCsv,
       "item1,item2\nmilk,bread\n",
       "2 0 1\n",
       {"milk", "bread"},
       0,
       0,
       {"line 1 taken as the header: ('item1', 'item2')"},
       {Header::kYes, {}, ""}},
  };
  for (const Case& c : cases) expectRead(c);
}

TEST(ImportLayouts, OnehotTablesInEverySpelling) {
  const char* spellings[][2] = {{"1", "0"}, {"True", "False"}, {"TRUE", "FALSE"},
                                {"t", "f"}, {"yes", "no"},     {"Y", "N"}};
  for (const auto& [yes, no] : spellings) {
    // Strings are needed for the joining below, since two plain character pointers cannot be
    // added.
    const std::string t = yes, f = no;
    // The three rows read as {milk, eggs}, {eggs} and nothing. The last one is the empty
    // transaction counted below, and bread, true in no row, gets no id, so "eggs, large" is item 1
    // and not 2.
    const std::string rows = t + "," + f + "," + t + "\n" + f + "," + f + "," + t + "\n" + f + "," + f + "," + f + "\n";
    const std::string note =
        "a one-hot table of 3 item columns, named by line 1: a row's items are its true columns "
        "(1/0, true/false, t/f, yes/no, y/n)";
    expectRead({"plain",
                Format::kOnehot,
                "milk,bread,\"eggs, large\"\n" + rows,
                "2 0 1\n1 1\n",
                {"milk", "eggs, large"},
                1,
                0,
                {note}});
    // As a data frame writes it, with its index in a first column with no name.
    std::string indexed = ",milk,bread,\"eggs, large\"\n";
    // The rows are those above with the running number put in front. `line` views strings of the
    // braced list, which live until the loop ends.
    for (int r = 0; std::string_view line : {t + "," + f + "," + t, f + "," + f + "," + t, f + "," + f + "," + f})
      indexed += std::to_string(r++) + "," + std::string(line) + "\n";
    expectRead({"indexed",
                Format::kOnehot,
                indexed,
                "2 0 1\n1 1\n",
                {"milk", "eggs, large"},
                1,
                0,
                {note, "column 1 (no name in the header) taken as the row index, not read"}});
    // Reading is tested with the format given, so the guess needs its own check for each spelling,
    // with and without the index column.
    EXPECT_EQ(guessFormat("in", "milk,bread,\"eggs, large\"\n" + rows).format, Format::kOnehot) << yes;
    EXPECT_EQ(guessFormat("in", indexed).format, Format::kOnehot) << yes;
  }
  // Without a header the column numbers serve as names, so the first row is data: column 1 is true
  // there and column 2 in the next row.
  expectRead({"tabs, --header no",
              Format::kOnehot,
              "1\t0\n0\t1\n",
              "1 0\n1 1\n",
              {"1", "2"},
              0,
              0,
              {"a one-hot table of 2 item columns, named by their numbers: a row's items are its true columns (1/0, "
               "true/false, t/f, yes/no, y/n)"},
              {Header::kNo, {}, ""}});
}

// Where the layout is in doubt, the reader has to refuse instead of choosing, and its message
// names the option that settles the question.
TEST(ImportLayouts, RefusedWithTheOptionToGive) {
  const std::string table =
      "in.txt: line 1 has 3 columns ('Member_number', 'Date', 'itemDescription'): say which hold the transaction and "
      "which the item, e.g. --tid 1 --item 3 (numbers from 1 or header names; several --tid columns form one "
      "transaction), or give --format csv if each line is a basket\n";
  // Guessing the format and reading as pairs without named columns meet the same doubt about three
  // columns, and both must give the same message.
  EXPECT_EQ(testing::failureOf([] { guessFormat("in.txt", kExport); }), std::make_pair(table, 1));
  EXPECT_EQ(testing::failureOf([] { readDataset(Format::kPairs, "in.txt", kExport); }), std::make_pair(table, 1));
  const struct {
    std::string input;
    Format format;
    Layout layout;
    std::string message;
  } cases[] = {
      {"order,product\nA1,milk\nB-2,bread\n",
       Format::kPairs,
       {},
       "line 1 ('order', 'product') may be a header or a row (its transaction occurs nowhere else, and the others' "
       "have "
       "no one shape): give --header yes or --header no"},
      {kExport, Format::kPairs, {Header::kAuto, {"4"}, "3"}, "--tid '4': the file has 3 columns (numbered from 1)"},
      {kExport,
       Format::kPairs,
       {Header::kAuto, {"1"}, "Item"},
       "--item 'Item': no such column in the header ('Member_number', 'Date', 'itemDescription')"},
      {kExport,
       Format::kPairs,
       {Header::kNo, {"1"}, "itemDescription"},
       "--item 'itemDescription' names a column, but --header no says the file has no header (give its number)"},
      {kExport,
       Format::kPairs,
       {Header::kAuto, {"1"}, ""},
       "--tid and --item go together: give both (e.g. --tid 1 --item 2)"},
      {kExport,
       Format::kPairs,
       {Header::kAuto, {"1"}, "1"},
       "--item names a column of --tid; the item needs a column of its own"},
      {"milk,bread\n1,maybe\n",
       Format::kOnehot,
       {},
       "line 2: the value 'maybe' of column 2 'bread' is neither true nor false (1/0, true/false, t/f, yes/no, y/n)"},
      {"milk,bread\n1,0,1\n", Format::kOnehot, {}, "line 2: expected 2 columns (as line 1), found 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(testing::failureOf([&] { readDataset(c.format, "in.txt", c.input, c.layout); }),
              std::make_pair("in.txt: " + c.message + "\n", 1));
  }
}

TEST(ImportReaders, BadInputNamesFileLineAndFault) {
  // Builds a quoted item of 100000 letters with an x right after its closing quote. The message
  // must cut the item to 80 letters and "...", so a huge field cannot flood the terminal.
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

// Takes the generator by reference, so each call continues the sequence and gives other baskets.
// Lengths run from 0 to 6, so empty baskets and repeats both occur. The vocabulary has items with
// commas, quotes, '=' and a leading '#', but none with a blank, because asFimi could not write
// such an item as one token.
std::vector<Basket> randomBaskets(std::mt19937& random) {
  const std::vector<std::string> vocabulary = {"milk", "bread", "a,b", "say\"hi\"", "7", "x=y", "#not-meta", "eggs"};
  std::uniform_int_distribution<size_t> item(0, vocabulary.size() - 1);
  std::uniform_int_distribution<int> length(0, 6);
  std::vector<Basket> baskets(30);
  for (Basket& b : baskets)
    for (int n = length(random); n > 0; --n) b.push_back(vocabulary[item(random)]);
  return baskets;
}

// Quotes an item only if it holds a comma or a quote, and doubles each quote inside: a,b becomes
// "a,b" and say"hi" becomes "say""hi""". Blanks at the ends of an item would not be protected.
std::string csvItem(const std::string& item) {
  if (item.find_first_of(",\"") == std::string::npos) return item;
  std::string quoted = "\"";
  for (char c : item) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// An empty basket becomes an empty line, which the reader must skip and count. Ending lines with
// CRLF here and LF in asFimi covers both kinds.
std::string asCsv(const std::vector<Basket>& baskets) {
  std::string text;
  for (const Basket& b : baskets) {
    for (size_t i = 0; i < b.size(); ++i) text.append(i == 0 ? "" : ",").append(csvItem(b[i]));
    text += "\r\n";
  }
  return text;
}

// Items are written bare, so commas and quotes have to come back as ordinary characters of a
// token.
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
  // Holds the repeats as well, since these are rows of their own. Baskets without items have no
  // row and are missing here.
  std::vector<Basket> baskets;  // in order of first appearance in the rows
};

// Writes one row per item, such as "3,milk", in random order, and rebuilds the baskets as a reader
// meets them. Shuffling changes the order of the baskets and of the items in them, so the expected
// result has to come from the returned baskets and not from the argument. The ids are plain
// numbers, which sets the word "basket" in the first line apart as a header.
PairsFile asPairs(const std::vector<Basket>& baskets, std::mt19937& random) {
  std::vector<std::pair<size_t, std::string>> rows;
  for (size_t t = 0; t < baskets.size(); ++t)
    for (const std::string& item : baskets[t]) rows.emplace_back(t, item);
  std::shuffle(rows.begin(), rows.end(), random);
  PairsFile file{"basket,item\n", {}};
  // Maps a basket's old index to its place in file.baskets; -1 means that no row of it has been
  // seen yet.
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

// Recounts the result with plain searches, independent of the readers' own code. For {milk, 7,
// milk}, {} and {7} it gives "2 0 1\n1 1\n", the names milk and 7, one repeat and one empty
// basket.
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
      // Ids are handed out across all baskets, so an item seen in an earlier basket keeps its
      // first position.
      if (std::find(e.names.begin(), e.names.end(), item) == e.names.end()) e.names.push_back(item);
    }
    // An empty basket adds no line, so later transactions move up.
    if (kept.empty()) {
      ++e.empty;
      continue;
    }
    e.data += std::to_string(kept.size());
    // Each search succeeds, because every kept item was put in the names above, and the distance
    // to the start is the id.
    for (const std::string& item : kept)
      e.data.append(" ").append(std::to_string(std::find(e.names.begin(), e.names.end(), item) - e.names.begin()));
    e.data += "\n";
  }
  return e;
}

// Leaves the notes out: pairs input reports its header and columns, which the recount knows
// nothing about.
void expectGives(const Dataset& d, const Expected& e) {
  EXPECT_EQ(transactionText(d), e.data);
  EXPECT_EQ(d.names, e.names);
  EXPECT_EQ(d.emptySkipped, e.empty);
  EXPECT_EQ(d.repeatsDropped, e.repeats);
}

TEST(ImportReaders, RandomDataReadsBackInEveryFormat) {
  // The fixed seed repeats the same generator sequence on each run, so a failing round can be run
  // again. Distributions and shuffle may differ between standard libraries, so a round can hold
  // other data elsewhere.
  std::mt19937 random(20261224);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    const std::vector<Basket> baskets = randomBaskets(random);
    expectGives(readDataset(Format::kCsv, "in", asCsv(baskets)), expectedOf(baskets));
    expectGives(readDataset(Format::kFimi, "in", asFimi(baskets)), expectedOf(baskets));  // no item holds a blank
    const PairsFile pairs = asPairs(baskets, random);
    // Compared with the baskets rebuilt from the shuffled rows, where ids follow the order of the
    // rows and no basket is empty.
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
    // Each end must lie beyond the one before it, which rules out empty transactions. A failed
    // ASSERT leaves this function only; the caller goes on with its next text.
    ASSERT_LT(start, end);
    std::vector<bool> seen(d.names.size(), false);
    for (size_t at = start; at < end; ++at) {
      // The cast turns a negative id into a huge number, so the single comparison below catches
      // both ends of the range. It must come before the id is used as an index.
      const auto id = static_cast<size_t>(d.items[at]);
      ASSERT_LT(id, d.names.size());
      EXPECT_FALSE(seen[id]);
      seen[id] = used[id] = true;
    }
    start = end;
  }
  // The last end must reach the end of the items, so none lies outside a transaction. With no
  // transaction at all, both sides are 0.
  EXPECT_EQ(start, d.items.size());
  EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
}

TEST(ImportReaders, AnyTextReadsWellOrFailsWithOneLine) {
  // Has the separators, line ends, quote and metadata signs of the formats and few letters, so
  // short texts often hit their special cases.
  const std::string alphabet = "ab1 \t\n\r,\"@#=%";
  std::mt19937 random(99);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 60);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += alphabet[pick(random)];
    for (Format format : {Format::kFimi, Format::kSpmf, Format::kCsv, Format::kPairs}) {
      SCOPED_TRACE(std::string(formatName(format)) + ": " + text);
      // Only RunError counts as a proper refusal; any other exception ends the test as a failure.
      try {
        expectWellFormed(readDataset(format, "in", text));
      } catch (const RunError& e) {
        // The message must carry a line number, so a fault reported for the file as a whole would
        // fail here. The single line end also shows that no raw line break of the data got into
        // the text.
        EXPECT_TRUE(e.message().starts_with("in: line ")) << e.message();
        EXPECT_EQ(std::count(e.message().begin(), e.message().end(), '\n'), 1) << e.message();
        EXPECT_EQ(e.status(), 1);
      }
    }
  }
}

}  // namespace
}  // namespace skarnel::tools
