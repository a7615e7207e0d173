// Item names mapped to dense ids in the order they first appear, as the
// import numbers them, up to a cap; names added by a push that fails are
// forgotten again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tools/item_names.h"

namespace skarnel::python {

class ItemIds {
 public:
  // At most `cap` distinct names.
  explicit ItemIds(int32_t cap) : cap_(cap) {}

  // The id of `name`; a new name takes the next id. None when the name is
  // new and `cap` names are known already.
  std::optional<int32_t> idOf(std::string_view name);
  // Keeps every name known so far.
  void commit() { committed_ = names_.size(); }
  // Forgets the names added since the last commit.
  void rollback();

  int32_t cap() const { return cap_; }
  // names()[id] is the name of item id.
  const tools::ItemNames& names() const { return names_; }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  int32_t cap_;
  std::unordered_map<std::string, int32_t, Hash, std::equal_to<>> ids_;
  tools::ItemNames names_;
  size_t committed_ = 0;
};

}  // namespace skarnel::python
