// What every import fuzz target checks: bytes read by an import reader give
// either one RunError line or a data set that, written as data.txt and
// items.txt, reads back through the engine's transaction reader and the
// names reader as the same transactions and names.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/base/errors.h"
#include "engine/transactions.h"
#include "fuzz_input.h"
#include "tools/import/dataset.h"
#include "tools/import/readers.h"
#include "tools/item_names.h"

namespace skarnel::fuzz {

inline void checkOneLine(const RunError& e) {
  const std::string& m = e.message();
  if (m.empty() || m.back() != '\n' || m.find('\n') != m.size() - 1 || e.status() != 1) std::abort();
}

// The names through a file, as a run reads items.txt.
inline tools::ItemNames namesReadBack(const tools::ItemNames& names) {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("skarnel-fuzz-items-" + std::to_string(::getpid()) + ".txt");
  FilePtr out(std::fopen(path.c_str(), "wb"));
  const std::string text = tools::itemNamesText(names);
  if (!out || std::fwrite(text.data(), 1, text.size(), out.get()) != text.size()) std::abort();
  out.reset();
  return tools::readItemNames(path.string());
}

// `data` written in the program's format and read back by the engine.
inline void checkRoundTrip(const tools::Dataset& data) {
  if (data.ends.empty()) return;
  const std::string text = tools::transactionText(data);
  MemoryInput written(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  const auto numItem = static_cast<int32_t>(data.names.size());
  TransactionReader reader(written.open(), "data.txt", numItem, 4096);
  const TransactionBlock block = reader.read(static_cast<int32_t>(data.transactions()));
  if (block.size() != data.transactions() || !reader.atEnd()) std::abort();
  size_t start = 0;
  for (int32_t t = 0; t < block.size(); ++t) {
    const auto items = block[t];
    const size_t end = data.ends[static_cast<size_t>(t)];
    if (items.size() != end - start) std::abort();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] != data.items[start + i]) std::abort();
    start = end;
  }
  if (namesReadBack(data.names) != data.names) std::abort();
}

// Reads `size` bytes as `format` with `layout`, then checks the round trip.
inline void checkImport(tools::Format format, const uint8_t* bytes, size_t size, const tools::Layout& layout = {}) {
  try {
    checkRoundTrip(
        tools::readDataset(format, "fuzz.txt", std::string_view(reinterpret_cast<const char*>(bytes), size), layout));
  } catch (const RunError& e) {
    checkOneLine(e);
  }
}

}  // namespace skarnel::fuzz
