// Files written whole or not at all: a temporary name beside the target,
// then a rename over it; and files read whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace skarnel::tools {

// Replaces (or creates) `path` with exactly `text`. On a failure the file at
// `path` is as it was, the temporary file is gone, and RunError (status 1)
// says "<path>: cannot be written: <reason>\n".
void writeFileAtomically(const std::string& path, const std::string& text);

// The whole contents of `path`; nullopt when it cannot be opened.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace skarnel::tools
