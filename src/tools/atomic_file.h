// Files written whole or not at all: a temporary name beside the target,
// then a rename over it.
#pragma once

#include <string>

namespace skarnel::tools {

// Replaces (or creates) `path` with exactly `text`. On a failure the file at
// `path` is as it was, the temporary file is gone, and RunError (status 1)
// says "<path>: cannot be written: <reason>\n".
void writeFileAtomically(const std::string& path, const std::string& text);

}  // namespace skarnel::tools
