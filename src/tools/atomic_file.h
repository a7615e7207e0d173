// Files written whole or not at all (the one way is engine/base/file_writing.h),
// and files read whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/base/file_writing.h"

namespace skarnel::tools {

// Replaces (or creates) `path` with exactly `text`: see file_writing.h.
using ::skarnel::writeFileAtomically;

// The whole contents of `path`; nullopt when it cannot be opened.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace skarnel::tools
