/*
 * Looks a word up before checking the limit, so words already known still resolve once the ids
 * have run out.
 */
#include "tools/stream/item_namer.h"

namespace skarnel::tools {

int32_t ItemNamer::idOf(std::string_view name) {
  if (const auto found = ids_.find(name); found != ids_.end()) return found->second;
  if (static_cast<int64_t>(names_.size()) >= limit_) return -1;
  const auto id = static_cast<int32_t>(names_.size());
  ids_.emplace(std::string(name), id);
  // Read only at a word's first appearance; a later declaration leaves the shown name unchanged.
  const auto shown = declared_.find(name);
  names_.emplace_back(shown != declared_.end() ? shown->second : std::string(name));
  return id;
}

void ItemNamer::declare(std::string_view written, std::string_view name) {
  declared_.insert_or_assign(std::string(written), std::string(name));
}

}  // namespace skarnel::tools
