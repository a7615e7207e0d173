// The fuzzer's bytes as read-only stdio streams, as the readers take files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/base/output.h"

namespace skarnel::fuzz {

// A copy of the input; each open() gives a new stream over it from its start.
// The streams must go before the object.
class MemoryInput {
 public:
  MemoryInput(const uint8_t* data, size_t size) : bytes_(data, data + size) { bytes_.push_back('\0'); }
  FilePtr open() { return FilePtr(fmemopen(bytes_.data(), bytes_.size() - 1, "rb")); }

 private:
  std::vector<char> bytes_;  // the input and one byte more, so that an empty input has an address
};

}  // namespace skarnel::fuzz
