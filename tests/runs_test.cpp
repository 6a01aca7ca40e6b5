#include <gtest/gtest.h>

#include "runs/run_store.hpp"

namespace zufra {
namespace {

TEST(RunOrder, ComparesLineThenFirstSigned) {
  // Line -1 precedes line 0 whatever the first fields.
  EXPECT_TRUE(run_precedes(HorizontalRun{-1, 100, 200}, HorizontalRun{0, -100, -50}));
  EXPECT_FALSE(run_precedes(HorizontalRun{0, -100, -50}, HorizontalRun{-1, 100, 200}));
  EXPECT_TRUE(run_precedes(HorizontalRun{4, -5, 0}, HorizontalRun{4, 3, 3}));
  EXPECT_FALSE(run_precedes(HorizontalRun{4, 3, 3}, HorizontalRun{4, -5, 0}));
  // The vertical kind orders by column, then by first (lower) row, not last.
  EXPECT_TRUE(run_precedes(VerticalRun{2, 100, -5}, VerticalRun{2, 4, 3}));
  EXPECT_TRUE(run_precedes(VerticalRun{-1, 0, 0}, VerticalRun{0, -9, -9}));
}

TEST(RunOrder, IgnoresLast) {
  const HorizontalRun a{1, 2, 3};
  const HorizontalRun b{1, 2, 900};
  EXPECT_FALSE(run_precedes(a, b));
  EXPECT_FALSE(run_precedes(b, a));
  const VerticalRun c{1, 3, 2};
  const VerticalRun d{1, 900, 2};
  EXPECT_FALSE(run_precedes(c, d));
  EXPECT_FALSE(run_precedes(d, c));
}

TEST(RunLength, CountsCellsInclusive) {
  EXPECT_EQ(run_length(HorizontalRun{0, 7, 7}), 1U);
  EXPECT_EQ(run_length(HorizontalRun{0, 4, 3}), 0U);  // empty
  EXPECT_EQ(run_length(HorizontalRun{0, -3, 2}), 6U);
  EXPECT_EQ(run_length(VerticalRun{0, 2, -3}), 6U);
  EXPECT_EQ(run_length(VerticalRun{0, 3, 4}), 0U);
  EXPECT_EQ(run_length(HorizontalRun{0, 1, 4294967295}), 4294967295U);
  EXPECT_TRUE(run_is_empty(VerticalRun{0, 3, 4}));
  EXPECT_FALSE(run_is_empty(VerticalRun{0, 4, 4}));
}

RunStores stores;

TEST(RunStore, AppendsUpToCapacityThenRefuses) {
  stores.clear();
  for (std::size_t i = 0; i < store_capacity; ++i) {
    ASSERT_TRUE(stores.horizontal.append({static_cast<Coordinate>(i), 1, 1}));
  }
  EXPECT_EQ(stores.horizontal.size(), store_capacity);
  EXPECT_FALSE(stores.horizontal.append({-1, 0, 0}));
  EXPECT_EQ(stores.horizontal.size(), store_capacity);
  EXPECT_EQ(stores.horizontal.runs().back(), (HorizontalRun{store_capacity - 1, 1, 1}));
  EXPECT_TRUE(stores.vertical.empty());

  stores.horizontal.shrink_to(2);
  ASSERT_EQ(stores.horizontal.runs().size(), 2U);
  EXPECT_EQ(stores.horizontal.runs()[1], (HorizontalRun{1, 1, 1}));
  stores.clear();
  EXPECT_TRUE(stores.horizontal.empty());
}

}  // namespace
}  // namespace zufra
