// Small helpers shared by the unit tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/errors.h"
#include "engine/itemset_pool.h"

namespace skarnel::testing {

// first, first + 1, ..., n ids in all.
inline std::vector<int32_t> ascendingIds(size_t n, int32_t first = 0) {
  std::vector<int32_t> ids(n);
  std::iota(ids.begin(), ids.end(), first);
  return ids;
}

// The message and status of the RunError that `call` throws;
// {"(no failure)", -1} when it throws none.
template <typename Call>
std::pair<std::string, int> failureOf(Call call) {
  try {
    call();
  } catch (const RunError& e) {
    return {e.message(), e.status()};
  }
  return {"(no failure)", -1};
}

// Makes `dir` the working directory until the object goes: the stream run
// writes debug.txt and time.txt there.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(before_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path before_;
};

// The item arrays of `entries`, in order.
inline std::vector<std::vector<int32_t>> itemsOf(const EntryArray& entries) {
  std::vector<std::vector<int32_t>> all;
  for (const ItemsetEntry& e : entries) all.push_back(e.items);
  return all;
}

// Every entry of a flat pool as "bucket: ids x count", bucket by bucket in
// entry order.
inline std::vector<std::string> flatText(const FlatPool& pool) {
  std::vector<std::string> all;
  pool.forEachEntry([&](int32_t b, std::span<const int32_t> ids, int32_t count) {
    std::string line = std::to_string(b);
    line += ':';
    for (const int32_t id : ids) {
      line += ' ';
      line += std::to_string(id);
    }
    line += " x";
    line += std::to_string(count);
    all.push_back(line);
  });
  return all;
}

}  // namespace skarnel::testing
