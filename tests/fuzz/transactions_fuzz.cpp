// Fuzz target: the transaction reader on arbitrary bytes, with a few item
// ranges and read sizes. Every input must either give transactions that hold what the reader
// promises (lengths 1..numItem, ids in range, none repeated) or end with one
// RunError line.
#include <cstdint>
#include <cstdlib>
#include <set>

#include "engine/base/errors.h"
#include "engine/transactions.h"
#include "fuzz_input.h"

namespace {

void checkBlock(const skarnel::TransactionBlock& block, int32_t numItem) {
  for (int32_t t = 0; t < block.size(); ++t) {
    const auto items = block[t];
    if (items.empty() || static_cast<int64_t>(items.size()) > numItem) std::abort();
    const std::set<int32_t> distinct(items.begin(), items.end());
    if (distinct.size() != items.size() || *distinct.begin() < 0 || *distinct.rbegin() >= numItem) std::abort();
  }
}

// Reads the whole stream: `skip` transactions skipped, then `take` read, in
// turns, `bufferBytes` at a time (small buffers put tokens across refills).
void readAll(skarnel::fuzz::MemoryInput& input, int32_t numItem, int64_t skip, int32_t take, size_t bufferBytes) {
  skarnel::TransactionReader reader(input.open(), "fuzz.txt", numItem, bufferBytes);
  try {
    while (!reader.atEnd()) {
      reader.skip(skip);
      checkBlock(reader.read(take), numItem);
    }
  } catch (const skarnel::RunError& e) {
    const std::string& m = e.message();
    if (m.empty() || m.back() != '\n' || m.find('\n') != m.size() - 1 || e.status() != 1) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  skarnel::fuzz::MemoryInput input(data, size);
  readAll(input, 1, 0, 1, 4096);
  readAll(input, 10, 0, 1, 1);
  readAll(input, 1000, 2, 3, 7);
  return 0;
}
