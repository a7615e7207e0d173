/*
 * Builds a data set from items read one by one and writes it out as text. Items of all
 * transactions share one array, and a transaction is the range between two neighbouring entries of
 * ends. Callers add the items, close each transaction with endTransaction and then call finish;
 * items added after the last close belong to no transaction.
 */
#include "tools/import/dataset.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "engine/base/errors.h"
#include "tools/line_fault.h"

namespace skarnel::tools {

namespace {

// Ids and transaction counts must fit the configuration's 32-bit integers.
constexpr size_t kMaxCount = std::numeric_limits<int32_t>::max();

}  // namespace

int64_t Dataset::longest() const {
  size_t longest = 0;
  size_t start = 0;
  for (size_t end : ends) {
    longest = std::max(longest, end - start);
    start = end;
  }
  return static_cast<int64_t>(longest);
}

std::string transactionText(const Dataset& data) {
  std::string text;
  writeTransactionText(data, [&text](std::string_view part) { text.append(part); });
  return text;
}

void writeTransactionText(const Dataset& data, const std::function<void(std::string_view)>& sink) {
  constexpr size_t kPartBytes = 1u << 16;
  std::string text;
  // Ids and transaction lengths from DatasetBuilder are at most 2147483647, ten digits, so 16
  // characters are enough.
  char digits[16];
  const auto append = [&](size_t value) {
    const auto done = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, done.ptr);
  };
  size_t start = 0;
  for (size_t end : data.ends) {
    append(end - start);
    for (size_t at = start; at < end; ++at) {
      text.push_back(' ');
      append(static_cast<size_t>(data.items[at]));
    }
    text.push_back('\n');
    start = end;
    // Tested only after a line break, so a part can exceed kPartBytes by the rest of its last
    // line.
    if (text.size() >= kPartBytes) {
      sink(text);
      text.clear();
    }
  }
  if (!text.empty()) sink(text);
}

int32_t DatasetBuilder::idOf(std::string_view item, int64_t line) {
  const auto found = ids_.find(item);
  if (found != ids_.end()) return found->second;
  if (item.find_first_of("\t\r\n") != std::string_view::npos)
    lineFault(file_, line, "item " + quotedToken(item) + " holds a tab or a line break, which items.txt cannot hold");
  if (ids_.size() == kMaxCount) lineFault(file_, line, "more than " + std::to_string(kMaxCount) + " distinct items");
  const auto id = static_cast<int32_t>(ids_.size());
  // The new id is the old size of ids_, so names and lastTransaction_ must grow in the same step
  // to stay indexed by id.
  ids_.emplace(std::string(item), id);
  data_.names.emplace_back(item);
  lastTransaction_.push_back(-1);
  return id;
}

void DatasetBuilder::add(std::string_view item, int64_t line) {
  const int32_t id = idOf(item, line);
  const auto transaction = data_.transactions();
  // The number of closed transactions is the index of the open one. Adding b, a, b to the first
  // transaction stamps both ids with 0, so the second b is dropped. New ids start at -1, which
  // matches no transaction.
  if (lastTransaction_[id] == transaction) {
    ++data_.repeatsDropped;
    return;
  }
  lastTransaction_[id] = transaction;
  data_.items.push_back(id);
}

void DatasetBuilder::endTransaction(int64_t line) {
  if (data_.items.size() == openStart_) {
    ++data_.emptySkipped;
    return;
  }
  if (data_.ends.size() == kMaxCount)
    lineFault(file_, line, "more than " + std::to_string(kMaxCount) + " transactions");
  data_.ends.push_back(data_.items.size());
  openStart_ = data_.items.size();
}

Dataset DatasetBuilder::finish() {
  Dataset done = std::move(data_);
  // Moving leaves the plain counters at their old values, so the members are reset explicitly.
  data_ = Dataset{};
  ids_.clear();
  lastTransaction_.clear();
  openStart_ = 0;
  return done;
}

}  // namespace skarnel::tools
