/*
 * Gives a new name the current length of the list as its id, so ids stay dense and a rollback can
 * cut names off the tail and free their ids for reuse.
 */
#include "item_ids.h"

namespace skarnel::python {

std::optional<int32_t> ItemIds::idOf(std::string_view name) {
  if (const auto found = ids_.find(name); found != ids_.end()) return found->second;
  if (names_.size() >= static_cast<size_t>(cap_)) return std::nullopt;
  const auto id = static_cast<int32_t>(names_.size());
  names_.emplace_back(name);
  ids_.emplace(names_.back(), id);
  return id;
}

void ItemIds::rollback() {
  while (names_.size() > committed_) {
    // The map entry goes first, because its key is read from the name about to be popped.
    ids_.erase(names_.back());
    names_.pop_back();
  }
}

}  // namespace skarnel::python
