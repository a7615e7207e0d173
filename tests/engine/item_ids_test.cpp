// An entry's ids against the vector they stand in for, on both sides of the
// room held in place.
#include "engine/item_ids.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <utility>
#include <vector>

#include "support/test_util.h"

namespace skarnel {
namespace {

using Ints = std::vector<int32_t>;

Ints idsUpTo(size_t n) { return testing::ascendingIds(n, 100); }

TEST(ItemIds, CopiesMovesAndReassignsLikeAVector) {
  for (size_t n = 0; n <= ItemIds::kInlineIds + 3; ++n) {
    const Ints want = idsUpTo(n);
    ItemIds ids(want);
    EXPECT_EQ(ids, want) << n;
    ItemIds copy = ids;
    if (n > 0) copy[n - 1] = -1;  // the copy holds ids of its own
    EXPECT_EQ(ids, want) << n;
    ItemIds moved = std::move(copy);
    ids = std::move(moved);
    EXPECT_EQ(ids.size(), n);
    for (size_t k = 0; k + 1 < n; ++k) EXPECT_EQ(ids[k], want[k]) << n;
    for (size_t keep = 0; keep <= n; ++keep) {  // its own leading ids, across the room in place
      ItemIds own(want);
      own.assign(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(keep));
      EXPECT_EQ(own, Ints(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(keep))) << n << " " << keep;
    }
    ItemIds grown;
    for (int32_t id : want) grown.push_back(id);
    EXPECT_EQ(grown, want) << n;
    EXPECT_EQ(static_cast<Ints>(grown), want) << n;
  }
}

TEST(ItemIds, OrdersAsTheVectorsDo) {
  const std::vector<Ints> rows{{}, {1}, {1, 2}, {1, 2, 3, 4, 5, 6, 7}, {1, 3}, {2}, {1, 2, 3, 4, 5, 6, 8}};
  std::set<Ints> byVector(rows.begin(), rows.end());
  std::set<ItemIds> byIds(rows.begin(), rows.end());
  ASSERT_EQ(byIds.size(), byVector.size());
  auto v = byVector.begin();
  for (const ItemIds& ids : byIds) EXPECT_EQ(ids, *v++);
}

}  // namespace
}  // namespace skarnel
