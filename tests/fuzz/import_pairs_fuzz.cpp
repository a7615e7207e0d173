// Fuzz target: the import's pairs reader on arbitrary bytes, as two columns
// (header told from the rows, given, or none) and as a table read by --tid
// and --item; what parses must write and read back as the same transactions
// and names.
#include "import_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using skarnel::tools::Format;
  using skarnel::tools::Header;
  skarnel::fuzz::checkImport(Format::kPairs, data, size);
  skarnel::fuzz::checkImport(Format::kPairs, data, size, {Header::kYes, {}, ""});
  skarnel::fuzz::checkImport(Format::kPairs, data, size, {Header::kNo, {"1", "2"}, "3"});
  skarnel::fuzz::checkImport(Format::kPairs, data, size, {Header::kAuto, {"2"}, "1"});
  return 0;
}
