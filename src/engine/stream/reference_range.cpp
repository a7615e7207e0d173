#include "engine/stream/reference_range.h"

#include <algorithm>
#include <utility>

namespace skarnel {

namespace {

// Offsets reserved up front at most: the range may reach past the end of a
// stream that then ends the run, so a huge count is not reserved whole.
constexpr int64_t kMaxReserved = int64_t{1} << 20;

}  // namespace

ReferenceRange referenceRange(const Params& p) {
  const int64_t count = int64_t{p.noOfBatch} * p.R;
  return {std::max<int64_t>(p.noOfTransRead - count, 0), count};
}

int64_t transactionsNeeded(const Params& p) { return std::max<int64_t>(p.noOfTransRead, referenceRange(p).end()); }

ReferenceKeeper::ReferenceKeeper(ReferenceRange range, int32_t numItem) : range_(range) {
  kept_.first = range.first;
  kept_.numItem = numItem;
  kept_.offsets.reserve(static_cast<size_t>(std::min<int64_t>(range.count, kMaxReserved)) + 1);
}

void ReferenceKeeper::take(const TransactionBlock& block) {
  for (int32_t t = 0; t < block.size(); ++t) {
    const int64_t index = block.first + t;
    const std::span<const int32_t> items = block[t];
    if (index < range_.first) {
      kept_.longestBefore = std::max(kept_.longestBefore, static_cast<int32_t>(items.size()));
    } else if (index < range_.end()) {
      kept_.items.insert(kept_.items.end(), items.begin(), items.end());
      kept_.offsets.push_back(static_cast<int64_t>(kept_.items.size()));
    }
  }
}

TransactionBlock ReferenceKeeper::release() { return std::move(kept_); }

}  // namespace skarnel
