// The one form of a fault found on a line of an input file.
#pragma once

#include <cstdint>
#include <string>

namespace skarnel::tools {

// Throws RunError (status 1) with "<file>: line <line>: <what>\n".
[[noreturn]] void lineFault(const std::string& file, int64_t line, const std::string& what);

}  // namespace skarnel::tools
