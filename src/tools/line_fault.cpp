/*
 * Throws a RunError with status 1 whose message names the file and line.
 */
#include "tools/line_fault.h"

#include "engine/base/errors.h"

namespace skarnel::tools {

void lineFault(const std::string& file, int64_t line, const std::string& what) {
  throw RunError(file + ": line " + std::to_string(line) + ": " + what + "\n", 1);
}

}  // namespace skarnel::tools
