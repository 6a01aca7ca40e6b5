#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "count/count.hpp"
#include "count/crossings.hpp"
#include "fixtures.hpp"
#include "walk/tracer.hpp"

namespace zufra {
namespace {

RunStores stores;

CellCount count_text(std::string_view text) { return testing::count_text(stores, text); }

TEST(CellCount, WorkedExamples) {
  const struct {
    const char* text;
    CellCount expected;
  } cases[] = {
      {"0", 0},
      {"3 T 5 K T 2", 7},
      {"7 T 3 K T 2 K T 1 K T 4", 9},  // the last move recrosses (2, 0)
      {"8 K K T 2 L T 1 K K T 1", 3},  // crossing on a vertical run's lowest row, left of 0
      {"12 L T 2 L T 1 L T 1 L T 2 L T 1 L T 3", 7},  // two crossings
      {"6 T 5 T 0 K T 0 L T 5", 10},                  // zero moves change nothing
      {"4 T 3 K K T 3", 4},                           // back over the same row, into (0, 0)
      {"3 T 10 K T 5", 15},                           // no crossing at all
      {"6 K T 4 K T 2 K T 4", 10},                    // vertical runs only meet a row outside it
      {"2 T 4294967295 T 4294967295", 8589934590},
      {"3 T 4294967295 K T 4294967295", 8589934590},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(count_text(c.text), c.expected);
  }
}

TEST(CellCount, OnlyOneOrientation) {
  EXPECT_EQ(count_text("3 T 2 T 3 T 1"), 6U);
  EXPECT_EQ(count_text("5 K T 2 K K T 5"), 6U);  // up 2, then down 5 over them
}

// A store full to capacity through every reader: the run past it is
// refused as a fault at its command, none is written past the store (the
// sanitizer build poisons what lies after the runs), and the runs taken
// count as they would have without it.
TEST(CellCount, StoreFullAtCapacityThroughEveryReader) {
  const auto walk = [](const char* separator) {
    std::string text = std::to_string(store_capacity + 2) + separator;
    for (std::size_t i = 0; i <= store_capacity; ++i) (text += "T 1") += separator;
    return text + "K" + separator;
  };
  struct Case {
    const char* reader;
    std::string text;
    bool bytewise;
  };
  const Case cases[] = {{"line path", walk("\n"), false},
                        {"block reader", walk(" "), false},
                        {"byte loop", walk("\n"), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    stores.clear();
    MemorySource source(c.text);
    const std::optional<TraceError> error =
        c.bytewise ? detail::trace_bytewise(source, stores) : trace(source, stores);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, TraceErrorKind::store_full);
    EXPECT_EQ(error->orientation, Orientation::horizontal);
    EXPECT_EQ(error->command, store_capacity + 1);
    ASSERT_EQ(stores.horizontal.size(), store_capacity);
    EXPECT_EQ(stores.horizontal.runs().back(),
              (HorizontalRun{.row = 0,
                             .first_column = static_cast<Coordinate>(store_capacity),
                             .last_column = static_cast<Coordinate>(store_capacity)}));
    EXPECT_EQ(count_walk(stores, testing::count_memory).cells, store_capacity);
  }
}

TEST(Crossings, MatchesEveryPairOnSeededMergedRuns) {
  std::mt19937 random(5);
  for (int round = 0; round < 2000; ++round) {
    stores.clear();
    const std::size_t n = random() % 20;
    for (std::size_t i = 0; i < n; ++i) {
      const Coordinate line = static_cast<Coordinate>(random() % 9) - 4;
      const Coordinate first = static_cast<Coordinate>(random() % 12) - 6;
      const Coordinate last = first - 1 + static_cast<Coordinate>(random() % 6);
      if (random() % 2 == 0) {
        stores.horizontal.push({.row = line, .first_column = first, .last_column = last});
      } else {
        stores.vertical.push({.column = line, .last_row = last, .first_row = first});
      }
    }
    // Far lines in some rounds, so that both ways of preparing the sweep
    // run: the one for lines spread over the key range, and the sorts for
    // lines crowded into a small part of it.
    constexpr Coordinate far = Coordinate{1} << 40;
    if (round % 4 == 1 || round % 4 == 3) {
      stores.horizontal.push({.row = far, .first_column = -5, .last_column = far});
    }
    if (round % 4 == 2 || round % 4 == 3) {
      stores.vertical.push({.column = far, .last_row = far + 3, .first_row = -5});
    }
    count_walk(stores, testing::count_memory);  // leaves both stores merged
    CellCount pairs = 0;
    std::set<std::pair<Coordinate, Coordinate>> cells;  // (column, row)
    for (const HorizontalRun& h : stores.horizontal.runs()) {
      for (const VerticalRun& v : stores.vertical.runs()) {
        if (h.first_column <= v.column && v.column <= h.last_column && v.first_row <= h.row &&
            h.row <= v.last_row) {
          ++pairs;
          cells.emplace(v.column, h.row);
        }
      }
    }
    ASSERT_EQ(
        count_crossings(stores.horizontal.runs(), stores.vertical.runs(), testing::count_memory),
        pairs)
        << "round " << round;
    // Both instruction-set variants, whichever the processor picks above.
    ASSERT_EQ(detail::count_crossings_baseline(stores.horizontal.runs(), stores.vertical.runs(),
                                               testing::count_memory),
              pairs);
#if ZUFRA_POPCNT_VARIANT
    if (__builtin_cpu_supports("popcnt")) {
      ASSERT_EQ(detail::count_crossings_popcnt(stores.horizontal.runs(), stores.vertical.runs(),
                                               testing::count_memory),
                pairs);
    }
    if (__builtin_cpu_supports("popcnt") && __builtin_cpu_supports("avx2")) {
      ASSERT_EQ(detail::count_crossings_avx2(stores.horizontal.runs(), stores.vertical.runs(),
                                             testing::count_memory),
                pairs);
    }
#endif
    // The same cells, listed row by row through next().
    std::set<std::pair<Coordinate, Coordinate>> listed;
    for_each_crossing_row(stores.horizontal.runs(), stores.vertical.runs(), testing::count_memory,
                          [&](const CrossingRow& row) {
                            for (auto c = row.next(row.run().first_column); c;
                                 c = row.next(*c + 1)) {
                              ASSERT_TRUE(listed.emplace(*c, row.run().row).second);
                            }
                            // Nothing past the run's last column.
                            ASSERT_FALSE(row.next(row.run().last_column + 1).has_value());
                          });
    ASSERT_EQ(listed, cells) << "round " << round;
  }
}

// Stores of a few thousand runs laid out so that the sweep is prepared in
// each of its ways: events grouped by an index of the rows or sorted,
// ranks by an index of the columns or sorted, and the sorted pairs packed
// into one word or (for lines spread over 2^62) kept apart. Each against a
// count of every pair.
TEST(Crossings, MatchesEveryPairInEachWayOfPreparingTheSweep) {
  constexpr std::size_t runs = 2000;
  constexpr Coordinate spread = Coordinate{1} << 61;
  std::mt19937_64 random(11);
  // A coordinate in [-spread, spread) when `wide`, else in [0, 2^20).
  const auto coordinate = [&](bool wide) {
    return wide ? static_cast<Coordinate>(random() % (std::uint64_t{2} * spread)) - spread
                : static_cast<Coordinate>(random() % (1U << 20));
  };
  struct Case {
    bool rows_follow_columns;  // vertical first rows rise with the columns
    bool columns_follow_rows;  // horizontal first columns rise with the rows
    bool wide;
  };
  for (const Case c :
       {Case{true, true, false}, Case{true, false, false}, Case{true, false, true},
        Case{false, true, false}, Case{false, false, false}, Case{false, false, true}}) {
    stores.clear();
    std::vector<Coordinate> columns(runs);
    for (Coordinate& column : columns) column = coordinate(c.wide);
    std::sort(columns.begin(), columns.end());
    // Runs up to half the columns' spread long: below 2^62 cells from 0.
    const std::uint64_t reach = c.wide ? std::uint64_t{1} << 61 : 1U << 19;
    for (std::size_t i = 0; i < runs; ++i) {
      const auto at = static_cast<Coordinate>(i);
      const Coordinate first = c.columns_follow_rows ? columns[i] : coordinate(c.wide);
      stores.horizontal.push({.row = at,
                              .first_column = first,
                              .last_column = first + static_cast<Coordinate>(random() % reach)});
      const Coordinate first_row =
          c.rows_follow_columns ? at : static_cast<Coordinate>(random() % runs);
      stores.vertical.push({.column = columns[i],
                            .last_row = first_row + static_cast<Coordinate>(random() % runs),
                            .first_row = first_row});
    }
    count_walk(stores, testing::count_memory);
    CellCount pairs = 0;
    for (const HorizontalRun& h : stores.horizontal.runs()) {
      for (const VerticalRun& v : stores.vertical.runs()) {
        if (h.first_column <= v.column && v.column <= h.last_column && v.first_row <= h.row &&
            h.row <= v.last_row) {
          ++pairs;
        }
      }
    }
    EXPECT_GT(pairs, 0U);
    EXPECT_EQ(
        count_crossings(stores.horizontal.runs(), stores.vertical.runs(), testing::count_memory),
        pairs)
        << c.rows_follow_columns << c.columns_follow_rows << c.wide;
  }
}

}  // namespace
}  // namespace zufra
