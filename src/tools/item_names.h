// Item names: the file items.txt that import writes beside its data, one line
// per id in id order, "<id>\t<name>", the name as it appeared in the input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skarnel::tools {

// names[id] is the name of item id.
using ItemNames = std::vector<std::string>;

// Reads `path`. Throws RunError (status 1) with one line naming the file and
// the line number when the file cannot be opened or read, or when a line is
// not "<id>\t<name>" with ids 0, 1, 2, ... in order. A final line without a
// line end counts; a carriage return before the line end is dropped.
ItemNames readItemNames(const std::string& path);

// The text of `names` in the file's format (every line ends with "\n").
// REQUIRES: no name holds a line break or a tab.
std::string itemNamesText(const ItemNames& names);

}  // namespace skarnel::tools
