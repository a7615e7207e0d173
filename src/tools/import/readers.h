// The format readers: each turns the lines of a data set into a Dataset (ids
// in order of first appearance, repeats inside a transaction dropped and
// counted, empty transactions skipped and counted). `file` names the input
// in messages. Each throws RunError (status 1) with one line naming the file,
// the line and the fault on bad input. fimi, spmf and csv hold no more than
// the Dataset and the line at hand; pairs holds every row until the end,
// since the rows of a transaction need not be adjacent.
#pragma once

#include <string>
#include <string_view>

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
// empty fields are skipped and counted in a note. Faults: those of splitCsv.
Dataset readCsv(const std::string& file, LineSource& lines);

// Rows "<transaction> <item>", separated by a comma (with CSV quoting), a tab
// or blanks, whichever the first row uses. The first row is taken as a header
// when its transaction is not a number and the second row's is. Rows of one
// transaction need not be adjacent; transactions come in order of first
// appearance, and ids are given in that transaction order. Empty lines are
// ignored. Faults: a row without exactly two columns, an empty column.
Dataset readPairs(const std::string& file, LineSource& lines);

// True for an spmf metadata line: one that starts with '#', '%' or '@'.
bool isSpmfMetadata(std::string_view line);

// The reader for `format`.
Dataset readDataset(Format format, const std::string& file, LineSource& lines);
// The same over a text in memory.
Dataset readDataset(Format format, const std::string& file, std::string_view text);

}  // namespace skarnel::tools
