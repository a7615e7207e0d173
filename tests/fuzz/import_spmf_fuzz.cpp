// Fuzz target: the import's spmf reader on arbitrary bytes; what parses must
// write and read back as the same transactions and names.
#include "import_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  skarnel::fuzz::checkImport(skarnel::tools::Format::kSpmf, data, size);
  return 0;
}
