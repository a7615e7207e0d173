// Fuzz target: the configuration reader on arbitrary bytes. Every input must
// either give values or one RunError line; and the re-read of tokens 1-9 of
// the same bytes must find nothing changed.
#include <cstdint>
#include <cstdlib>

#include "engine/base/errors.h"
#include "engine/config.h"
#include "fuzz_input.h"

namespace {

constexpr const char* kName = "fuzz.txt";

// A RunError must be one line, ending in its line end.
void checkOneLine(const skarnel::RunError& e) {
  const std::string& m = e.message();
  if (m.empty() || m.back() != '\n' || m.find('\n') != m.size() - 1 || e.status() != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  skarnel::fuzz::MemoryInput input(data, size);
  const skarnel::FilePtr full = input.open();
  const skarnel::FilePtr nine = input.open();
  if (!full || !nine) std::abort();
  try {
    const skarnel::Params p = skarnel::parseParams(full.get(), kName);
    const skarnel::MinerConfig again = skarnel::parseMinerConfig(nine.get(), kName);
    skarnel::checkUnchanged(p.config, again, kName);  // the same text: never changed
    if (!(p.sigma > 0 && p.sigma < 2) || p.R < 1 || p.noOfBatch < 1 || p.config.expectedK < 1) std::abort();
  } catch (const skarnel::RunError& e) {
    checkOneLine(e);
  }
  return 0;
}
