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
  EXPECT_TRUE(run_precedes(VerticalRun{.column = 2, .last_row = 100, .first_row = -5},
                           VerticalRun{.column = 2, .last_row = 4, .first_row = 3}));
  EXPECT_TRUE(run_precedes(VerticalRun{.column = -1, .last_row = 0, .first_row = 0},
                           VerticalRun{.column = 0, .last_row = -9, .first_row = -9}));
}

TEST(RunOrder, IgnoresLast) {
  const HorizontalRun a{1, 2, 3};
  const HorizontalRun b{1, 2, 900};
  EXPECT_FALSE(run_precedes(a, b));
  EXPECT_FALSE(run_precedes(b, a));
  const VerticalRun c{.column = 1, .last_row = 3, .first_row = 2};
  const VerticalRun d{.column = 1, .last_row = 900, .first_row = 2};
  EXPECT_FALSE(run_precedes(c, d));
  EXPECT_FALSE(run_precedes(d, c));
}

TEST(RunLength, CountsCellsInclusive) {
  EXPECT_EQ(run_length(HorizontalRun{0, 7, 7}), 1U);
  EXPECT_EQ(run_length(HorizontalRun{0, 4, 3}), 0U);  // empty
  EXPECT_EQ(run_length(HorizontalRun{0, -3, 2}), 6U);
  EXPECT_EQ(run_length(VerticalRun{.column = 0, .last_row = 2, .first_row = -3}), 6U);
  EXPECT_EQ(run_length(VerticalRun{.column = 0, .last_row = 3, .first_row = 4}), 0U);
  EXPECT_EQ(run_length(HorizontalRun{0, 1, 4294967295}), 4294967295U);
}

RunStores stores;

TEST(RunStore, HoldsCapacityAndShrinks) {
  stores.clear();
  for (std::size_t i = 0; !stores.horizontal.full(); ++i) {
    stores.horizontal.push(
        {.row = static_cast<Coordinate>(i), .first_column = 1, .last_column = 1});
  }
  EXPECT_EQ(stores.horizontal.size(), store_capacity);
  EXPECT_EQ(stores.horizontal.runs().back(),
            (HorizontalRun{.row = store_capacity - 1, .first_column = 1, .last_column = 1}));
  EXPECT_TRUE(stores.vertical.empty());

  stores.horizontal.shrink_to(2);
  ASSERT_EQ(stores.horizontal.runs().size(), 2U);
  EXPECT_EQ(stores.horizontal.runs()[1],
            (HorizontalRun{.row = 1, .first_column = 1, .last_column = 1}));
  stores.clear();
  EXPECT_TRUE(stores.horizontal.empty());
}

// The tracer's one check a move: a store announced to fill 2 MB pages stops
// at its first run to ask for them, then only when full; a small walk
// never stops early.
TEST(RunStore, AtLimitAtTheFirstAnnouncedRunAndWhenFull) {
  stores.clear();
  stores.expect(10);
  EXPECT_FALSE(stores.horizontal.at_limit());
  EXPECT_FALSE(stores.vertical.at_limit());

  stores.expect(store_capacity);
  ASSERT_TRUE(stores.horizontal.at_limit());
  ASSERT_TRUE(stores.vertical.at_limit());
  EXPECT_TRUE(stores.vertical.make_room());
  EXPECT_FALSE(stores.vertical.at_limit());
  EXPECT_TRUE(stores.horizontal.make_room());
  // A later, smaller announcement takes the advice back.
  stores.expect(10);
  EXPECT_FALSE(stores.horizontal.at_limit());
  stores.expect(store_capacity);
  EXPECT_TRUE(stores.horizontal.make_room());
  std::size_t pushed = 0;
  while (!stores.horizontal.at_limit()) {
    stores.horizontal.push({.row = 0, .first_column = 1, .last_column = 1});
    ++pushed;
  }
  EXPECT_EQ(pushed, store_capacity);
  EXPECT_FALSE(stores.horizontal.make_room());
  EXPECT_EQ(stores.horizontal.runs().front(),
            (HorizontalRun{.row = 0, .first_column = 1, .last_column = 1}));
  stores.clear();
}

}  // namespace
}  // namespace zufra
