// Whole files: a result written so that a failure never leaves half of it,
// and a file read at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace skarnel {

// Writes `text` to a temporary file beside `path`, then renames it to `path`.
// Throws RunError (status 1) naming `path` and the fault when it cannot be
// written; the temporary file is removed and an existing `path` is untouched.
void writeFileAtomically(const std::filesystem::path& path, const std::string& text);

// The whole contents of `path`; nullopt when it cannot be opened.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace skarnel
