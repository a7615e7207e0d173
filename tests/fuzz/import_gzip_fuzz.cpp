// Fuzz target: the import's input stream on arbitrary bytes (gzip members,
// damaged or followed by other bytes, or plain text), then the format guess
// and the reader it picks, as `skarnel import` reads a file; what parses must
// write and read back as the same transactions and names.
#include "import_round_trip.h"
#include "tools/import/guess.h"
#include "tools/import/input_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  skarnel::fuzz::MemoryInput input(data, size);
  try {
    skarnel::tools::InputLines lines(input.open(), "fuzz.gz");
    const skarnel::tools::FormatGuess guess = skarnel::tools::guessFormat("fuzz.gz", lines.head(1 << 12));
    skarnel::fuzz::checkRoundTrip(skarnel::tools::readDataset(guess.format, "fuzz.gz", lines));
  } catch (const skarnel::RunError& e) {
    skarnel::fuzz::checkOneLine(e);
  }
  return 0;
}
