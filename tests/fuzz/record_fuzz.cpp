// Fuzz target: the run record reader and every form of `skarnel report` on
// arbitrary bytes. Every input must either give its report or one RunError
// line (status 1), never an abort, whatever its numbers, nesting or kinds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/errors.h"
#include "tools/results/run_report.h"

namespace {

void checkOneLine(const skarnel::RunError& e) {
  const std::string& m = e.message();
  if (m.empty() || m.back() != '\n' || m.find('\n') != m.size() - 1 || e.status() != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  using skarnel::tools::ItemsetSource;
  const skarnel::tools::ReportOptions forms[] = {
      {},
      {.csv = true},
      {.csv = true, .itemsets = true},
      {.top = 2, .itemsets = true, .source = ItemsetSource::exact},
  };
  for (const skarnel::tools::ReportOptions& options : forms) {
    try {
      const std::string report = skarnel::tools::reportOfText(text, "fuzz.json", options);
      if (report.empty()) std::abort();
    } catch (const skarnel::RunError& e) {
      checkOneLine(e);
    }
  }
  return 0;
}
