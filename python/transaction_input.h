// The transactions of one push, read from Python objects: an iterable of
// transactions, each an iterable of ints (item ids) or of strs (item names)
// — lists, tuples, numpy arrays, generators.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "item_ids.h"

namespace skarnel::python {

// What the items of a stream are; fixed by the first item pushed.
enum class ItemKind { unknown, ids, names };

// The push's transactions as the stream miner takes them: transaction t is
// items[offsets[t]..offsets[t+1]).
struct PushedTransactions {
  std::vector<int32_t> items;
  std::vector<int64_t> offsets{0};
};

// Where the read transactions go and how they are named in messages.
struct InputContext {
  std::string stream;   // names the stream in messages
  int64_t first = 0;    // stream index of the push's first transaction
  int32_t numItem = 0;  // ids run 0..numItem-1; names are capped at numItem
  ItemKind* kind;       // set by the first item when still unknown
  ItemIds* ids;         // names met are added to it (the caller commits or rolls back)
};

// Reads `transactions`. Names repeated within a transaction are kept once,
// where they first stand; ids are passed on as they are (the miner checks
// their range and repeats). Throws RunError ("<stream>: transaction <index>:
// <fault>\n", status 1) when `transactions` or one of them is not an
// iterable of items (a str is not), an item is neither an int nor a str, ids
// and names are mixed, a transaction holds more than numItem items, an id
// lies outside 0..numItem-1, or a name would pass the cap. What the
// iteration itself raises travels on as pybind11::error_already_set.
PushedTransactions readTransactions(pybind11::handle transactions, const InputContext& context);

}  // namespace skarnel::python
