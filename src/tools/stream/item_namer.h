// Items written as words, given dense ids in order of first appearance.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tools/item_names.h"

namespace skarnel::tools {

// Ids 0, 1, 2, ... for the names as they first appear, at most `limit` of
// them. Memory: each distinct name twice (the map and the list), nothing per
// transaction.
class ItemNamer {
 public:
  explicit ItemNamer(int32_t limit) : limit_(limit) {}

  // The id of `name`, given now when it is new; -1 when it is new and
  // `limit` ids are taken.
  int32_t idOf(std::string_view name);
  // Shows `name` in place of the word `written` when that word first
  // appears (the names a data set declares up front).
  void declare(std::string_view written, std::string_view name);

  // names()[id]: the name shown for id.
  const ItemNames& names() const { return names_; }
  int32_t limit() const { return limit_; }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using Map = std::unordered_map<std::string, int32_t, Hash, std::equal_to<>>;

  int32_t limit_;
  Map ids_;
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> declared_;
  ItemNames names_;
};

}  // namespace skarnel::tools
