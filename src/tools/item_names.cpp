/*
 * Reads and writes the list of item names, where a name's position is its id. The reader accepts
 * only ids that count up from 0, so the vector has no gaps.
 */
#include "tools/item_names.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

#include "engine/base/errors.h"
#include "tools/line_fault.h"

namespace skarnel::tools {

namespace {

// The name on `text`, which must read "<expected>\t<name>".
std::string nameOn(std::string_view text, int64_t expected, const std::string& path, int64_t line) {
  const size_t tab = text.find('\t');
  if (tab == std::string_view::npos) lineFault(path, line, "expected '<id><tab><name>'");
  // The id is compared as text, so "07" does not pass for 7.
  if (text.substr(0, tab) != std::to_string(expected))
    lineFault(path, line, "expected id " + std::to_string(expected) + " before the tab");
  // Only the first tab separates; later ones stay in the name.
  return std::string(text.substr(tab + 1));
}

}  // namespace

ItemNames readItemNames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RunError(path + ": cannot be opened: " + std::strerror(errno) + "\n", 1);
  ItemNames names;
  std::string text;
  while (std::getline(in, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const auto id = static_cast<int64_t>(names.size());
    names.push_back(nameOn(text, id, path, id + 1));
  }
  if (in.bad()) throw RunError(path + ": cannot be read\n", 1);
  return names;
}

std::string itemNamesText(const ItemNames& names) {
  std::string text;
  for (size_t id = 0; id < names.size(); ++id) text += std::to_string(id) + "\t" + names[id] + "\n";
  return text;
}

}  // namespace skarnel::tools
