// The format readers: each turns the lines of a data set into a Dataset (ids
// in order of first appearance, repeats inside a transaction dropped and
// counted, empty transactions skipped and counted). `file` names the input
// in messages. Each throws RunError (status 1) with one line naming the file,
// the line and the fault on bad input. fimi, spmf and csv hold no more than
// the Dataset and the line at hand; pairs holds every row until the end,
// since the rows of a transaction need not be adjacent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/import/dataset.h"
#include "tools/import/format.h"
#include "tools/import/lines.h"

namespace skarnel::tools {

// One transaction per line, items separated by blanks (any tokens); an empty
// line is an empty transaction.
Dataset readFimi(const std::string& file, LineSource& lines);

// As readFimi, but a line starting with '#', '%' or '@' is metadata, and
// "@ITEM=<id>=<name>" names the item written <id> in the transactions.
// Faults: a malformed @ITEM line, a name holding a tab, an item named twice
// with different names.
Dataset readSpmf(const std::string& file, LineSource& lines);

// One basket per line, items separated by commas (see splitCsv for quoting);
// empty fields are skipped and counted in a note. With Header::kYes the first
// line names the columns and is not read. Faults: those of splitCsv.
Dataset readCsv(const std::string& file, LineSource& lines, Header header = Header::kAuto);

// Rows "<transaction> <item>", separated by a comma (with CSV quoting), a tab
// or blanks, whichever the first row uses; or, with layout.tid and
// layout.item, rows of any number of columns of which those are read (the
// tid columns together name the transaction). Rows of one transaction need
// not be adjacent; transactions come in order of first appearance, and ids
// are given in that transaction order. Empty lines are ignored. Every row is
// held until the end: memory grows with the rows (their two values).
// Header::kAuto takes the first row as a header when a column was given by
// name, or when its transaction is not a number, occurs nowhere else, and
// has another shape (kinds of characters: "INV0001" is letters then digits)
// than the other rows' transactions, which share one; when that cannot be
// told (the others have several shapes) it throws naming --header.
// Faults: a first row of three or more columns without a layout
// (refuseTable), a row without the columns needed, an empty column, a
// column that is not in the file.
Dataset readPairs(const std::string& file, LineSource& lines, const Layout& layout = {});

// A header of item names (unless Header::kNo: items are then named by
// their column numbers), then per line a transaction: the columns whose
// value is true. Values: 1/0, true/false, t/f, yes/no, y/n in any case. A
// header whose first name is empty makes column 1 a row index, not read.
// Separated by commas (CSV quoting) or tabs. Faults: a row of another
// number of columns than the first line, a value of neither kind.
Dataset readOnehot(const std::string& file, LineSource& lines, Header header = Header::kAuto);

// The value's truth as a one-hot table spells it; nullopt for any other text.
std::optional<bool> truthOf(std::string_view value);

// "('a', 'b', 'c')": the fields quoted as messages show data, at most 8.
std::string columnList(const std::vector<std::string>& fields);

// Throws RunError (status 1): a row of `fields` (three or more columns) on
// line `line` of `file` is a table's, and the line says to give --tid and
// --item (or --format csv for baskets).
[[noreturn]] void refuseTable(const std::string& file, int64_t line, const std::vector<std::string>& fields);

// True for an spmf metadata line: one that starts with '#', '%' or '@'.
bool isSpmfMetadata(std::string_view line);

// The reader for `format`, with `layout` where the format takes one.
Dataset readDataset(Format format, const std::string& file, LineSource& lines, const Layout& layout = {});
// The same over a text in memory.
Dataset readDataset(Format format, const std::string& file, std::string_view text, const Layout& layout = {});

}  // namespace skarnel::tools
