// A data set as import reads it: transactions of dense item ids, the names
// behind the ids, and what was dropped on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/item_names.h"

namespace skarnel::tools {

struct Dataset {
  std::vector<int32_t> items;      // the ids of all transactions, back to back
  std::vector<size_t> ends;        // ends[t]: one past the last id of transaction t in `items`
  ItemNames names;                 // names[id]: the item as it first appeared in the input
  int64_t emptySkipped = 0;        // empty transactions, which the program's format cannot hold
  int64_t repeatsDropped = 0;      // items given again inside one transaction
  std::vector<std::string> notes;  // what the format reader wants the user to know, one line each

  int64_t transactions() const { return static_cast<int64_t>(ends.size()); }
  // Length of the longest transaction (0 when there is none).
  int64_t longest() const;
};

// The transactions of `data` in the program's format: per line the length,
// then the ids in the order they were read, separated by single blanks.
std::string transactionText(const Dataset& data);

// The same text handed to `sink` in parts of whole lines, about 64 KiB each,
// so that it is never held whole.
void writeTransactionText(const Dataset& data, const std::function<void(std::string_view)>& sink);

// Builds a Dataset one item at a time. Ids are dense, 0, 1, 2, ..., in order
// of first appearance; an item repeated inside a transaction is kept once
// (where it first stood) and counted; a transaction with no item is skipped
// and counted.
class DatasetBuilder {
 public:
  // `file` names the input in fault messages.
  explicit DatasetBuilder(std::string file) : file_(std::move(file)) {}
  DatasetBuilder(const DatasetBuilder&) = delete;
  DatasetBuilder& operator=(const DatasetBuilder&) = delete;

  // Adds `item`, read on line `line`, to the open transaction. Throws
  // RunError naming the file and line when the item holds a tab or a line
  // break (items.txt cannot hold those) or when ids run out.
  void add(std::string_view item, int64_t line);

  // Closes the open transaction, which ended on line `line`. Throws RunError
  // when there are more transactions than the program can count.
  void endTransaction(int64_t line);

  // The data set built; the builder is left empty.
  Dataset finish();

  // The input's name, as given.
  const std::string& file() const { return file_; }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  int32_t idOf(std::string_view item, int64_t line);

  std::string file_;
  std::unordered_map<std::string, int32_t, Hash, std::equal_to<>> ids_;
  std::vector<int64_t> lastTransaction_;  // per id: the transaction it was last added to
  size_t openStart_ = 0;                  // where the open transaction starts in items
  Dataset data_;
};

}  // namespace skarnel::tools
