// Fuzz target: the import's csv reader (its field splitting above all) and
// the one-hot reader on arbitrary bytes, with and without a header; what
// parses must write and read back as the same transactions and names.
#include "import_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using skarnel::tools::Format;
  using skarnel::tools::Header;
  skarnel::fuzz::checkImport(Format::kCsv, data, size);
  skarnel::fuzz::checkImport(Format::kCsv, data, size, {Header::kYes, {}, ""});
  skarnel::fuzz::checkImport(Format::kOnehot, data, size);
  skarnel::fuzz::checkImport(Format::kOnehot, data, size, {Header::kNo, {}, ""});
  return 0;
}
