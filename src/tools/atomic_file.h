// Writing a result file so that a failure never leaves half of it.
#pragma once

#include <filesystem>
#include <string>

namespace skarnel {

// Writes `text` to a temporary file beside `path`, then renames it to `path`.
// Throws RunError (status 1) naming `path` and the fault when it cannot be
// written; the temporary file is removed and an existing `path` is untouched.
void writeFileAtomically(const std::filesystem::path& path, const std::string& text);

}  // namespace skarnel
