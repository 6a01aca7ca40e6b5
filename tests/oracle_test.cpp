// The whole count (trace, sort, merge, crossings, total) against independent
// computations: every short walk, and seeded random walks of mixed shapes.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "count/count.hpp"
#include "count/detail/sweep_preparation.hpp"
#include "fixtures.hpp"
#include "reference_reader.hpp"
#include "shapes/walk_shapes.hpp"
#include "walk/tracer.hpp"
#include "walk_oracle.hpp"

namespace zufra {
namespace {

using testing::Command;

RunStores stores;

CellCount count_commands(const std::vector<Command>& commands, bool packed, std::size_t chunk) {
  return testing::count_text(stores, testing::to_text(commands, packed), chunk);
}

std::string describe_walk(const std::vector<Command>& commands) {
  return testing::to_text(commands, true);
}

TEST(Oracle, EveryShortWalk) {
  const Command alphabet[] = {{'T', 0}, {'T', 1}, {'T', 2}, {'T', 3}, {'K'}, {'L'}};
  constexpr std::size_t max_length = 7;
  std::vector<std::size_t> digits;
  std::vector<Command> walk;
  std::size_t walks = 0;
  for (std::size_t length = 0; length <= max_length; ++length) {
    digits.assign(length, 0);
    for (;;) {
      walk.clear();
      for (const std::size_t d : digits) walk.push_back(alphabet[d]);
      ++walks;
      ASSERT_EQ(count_commands(walk, false, 1U << 16), testing::count_by_cell_set(walk))
          << describe_walk(walk);
      std::size_t i = 0;
      while (i < length && ++digits[i] == std::size(alphabet)) digits[i++] = 0;
      if (i == length) break;
    }
  }
  EXPECT_EQ(walks, 335923U);
}

// A random walk of one of several shapes, every distance small enough for
// the cell set.
std::vector<Command> random_walk(std::mt19937_64& random, int shape) {
  std::vector<Command> walk;
  const auto moves = static_cast<std::size_t>(1 + random() % 150);
  const auto turn = [&] { walk.push_back({random() % 2 == 0 ? 'K' : 'L'}); };
  switch (shape) {
    case 0:  // confined to a small box: heavy overlap
      for (std::size_t i = 0; i < moves; ++i) {
        if (random() % 3 != 0) turn();
        walk.push_back({'T', static_cast<std::uint32_t>(random() % 4)});
      }
      break;
    case 1:  // a spiral, outwards and back in
      for (std::size_t i = 0; i < moves; ++i) {
        walk.push_back({'T', static_cast<std::uint32_t>(i < moves / 2 ? i : moves - i)});
        walk.push_back({'K'});
      }
      break;
    case 2: {  // a comb: a horizontal zigzag, then a vertical one across it
      const auto width = static_cast<std::uint32_t>(5 + random() % 20);
      for (std::size_t i = 0; i < moves / 2; ++i) {
        walk.push_back({'T', width});
        walk.push_back({i % 2 == 0 ? 'K' : 'L'});
        walk.push_back({'T', static_cast<std::uint32_t>(1 + random() % 2)});
        walk.push_back({i % 2 == 0 ? 'K' : 'L'});
      }
      walk.push_back({'K'});
      for (std::size_t i = 0; i < moves / 2; ++i) {
        walk.push_back({'T', width});
        walk.push_back({i % 2 == 0 ? 'L' : 'K'});
        walk.push_back({'T', static_cast<std::uint32_t>(1 + random() % 2)});
        walk.push_back({i % 2 == 0 ? 'L' : 'K'});
      }
      break;
    }
    default:  // a free walk with medium moves and runs of turns
      for (std::size_t i = 0; i < moves; ++i) {
        for (std::size_t t = random() % 4; t > 0; --t) turn();
        walk.push_back({'T', static_cast<std::uint32_t>(random() % 30)});
      }
      break;
  }
  return walk;
}

TEST(Oracle, SeededRandomWalksAgainstCellSet) {
  std::mt19937_64 random(2026);
  for (int round = 0; round < 3000; ++round) {
    const std::vector<Command> walk = random_walk(random, round % 4);
    const bool packed = random() % 2 == 0;
    const auto chunk = static_cast<std::size_t>(random() % 3 == 0 ? 1 + random() % 7 : 1U << 16);
    ASSERT_EQ(count_commands(walk, packed, chunk), testing::count_by_cell_set(walk))
        << "round " << round << ": " << describe_walk(walk);
  }
}

TEST(Oracle, SeededLargeWalksAgainstIntervals) {
  // Far into negative coordinates, with distances of 0, 4294967295 and in
  // between, so cells cannot be listed.
  std::mt19937_64 random(99);
  const std::uint32_t big = 4294967295U;
  for (int round = 0; round < 1000; ++round) {
    std::vector<Command> walk;
    if (round % 2 == 0) {
      walk = {{'K'}, {'K'}, {'T', big}, {'K'}, {'T', big}};  // to (-big, -big)
    }
    const auto moves = static_cast<std::size_t>(1 + random() % 200);
    for (std::size_t i = 0; i < moves; ++i) {
      if (random() % 4 != 0) walk.push_back({random() % 2 == 0 ? 'K' : 'L'});
      std::uint32_t d = 0;
      switch (random() % 4) {
        case 0:
          d = static_cast<std::uint32_t>(random() % 3);
          break;
        case 1:
          d = big - static_cast<std::uint32_t>(random() % 3);
          break;
        case 2:
          d = static_cast<std::uint32_t>(random() % 1000);
          break;
        default:
          d = static_cast<std::uint32_t>(random());
          break;
      }
      walk.push_back({'T', d});
    }
    ASSERT_EQ(count_commands(walk, round % 3 == 0, 1U << 16), testing::count_by_intervals(walk))
        << "round " << round << ": " << describe_walk(walk);
  }
}

TEST(Oracle, IntervalsAgreeWithCellSet) {
  // The two references checked against each other on small walks.
  std::mt19937_64 random(1);
  for (int round = 0; round < 500; ++round) {
    const std::vector<Command> walk = random_walk(random, round % 4);
    ASSERT_EQ(testing::count_by_intervals(walk), testing::count_by_cell_set(walk))
        << describe_walk(walk);
    const auto [horizontal, vertical] = testing::segments_of(walk);
    ASSERT_EQ(testing::count_by_sweep(horizontal, vertical), testing::count_by_cell_set(walk))
        << describe_walk(walk);
  }
}

// The plain sweep's segments of runs as a tracer or a test laid them out.
std::pair<std::vector<testing::Segment>, std::vector<testing::Segment>> segments_of_runs(
    std::span<const HorizontalRun> horizontal, std::span<const VerticalRun> vertical) {
  std::pair<std::vector<testing::Segment>, std::vector<testing::Segment>> segments;
  for (const HorizontalRun& h : horizontal) {
    if (h.first_column <= h.last_column) {
      segments.first.push_back({h.row, h.first_column, h.last_column});
    }
  }
  for (const VerticalRun& v : vertical) {
    if (v.first_row <= v.last_row) segments.second.push_back({v.column, v.first_row, v.last_row});
  }
  return segments;
}

// How the sweep's preparation goes for merged stores, both not empty: the
// way of each side, and whether sorted ends packed their pairs.
struct Preparation {
  detail::SweepWays ways;
  bool packed = true;
  bool two_lists = false;  // sorted toggles in two lists
  friend auto operator<=>(const Preparation&, const Preparation&) = default;
};
Preparation preparation_of(const RunStores& merged) {
  const detail::SweepPlan plan = detail::prepare_sweep(
      merged.horizontal.runs(), merged.vertical.runs(), testing::count_memory);
  const auto* sorted = std::get_if<detail::SortedEnds>(&plan.toggles);
  return {plan.ways, sorted == nullptr || sorted->firsts().packed(),
          sorted != nullptr && sorted->end_shift == 1};
}

// A walk at the edge of packing: 300,000 climbs of up to 2^27 cells, each
// after a move east or west of up to 2^20, so that the rows span 45 bits
// and come in no order along the columns. The toggles' keys then pack
// with the index of one of 300,000 ends, not with that of one of 600,000:
// two sorted lists of pairs that pack.
std::string edge_of_packing_walk() {
  std::mt19937_64 random(41);
  const std::size_t climbs = store_capacity;
  std::string text = std::to_string(4 * climbs) + "\n";
  bool east = true;
  for (std::size_t k = 0; k < climbs; ++k) {
    text += "T " + std::to_string(1 + random() % (1U << 20)) + (east ? "\nK\n" : "\nL\n");
    east = random() % 2 == 0;
    text += "T " + std::to_string(1 + random() % (1U << 27)) + (east ? "\nL\n" : "\nK\n");
  }
  return text;
}

// Walks at capacity of every shape (read by the plain reader), and stores
// whose lines spread over 2^61 or crowd together, against the plain
// O(n log n) sweep. Each way of each side of preparing the sweep (an index
// or a sort), and a sort of pairs that pack and of pairs that do not, is
// taken by some walk; every pair of ways by a walk or a built store.
TEST(Oracle, WalksAtCapacityAndEveryWayOfTheSweepAgainstAPlainSweep) {
  std::set<Preparation> by_walks;
  std::vector<std::string_view> shapes;
  for (const auto& [shape, summary] : walk_shapes) shapes.push_back(shape);
  shapes.push_back("edge of packing");
  for (const std::string_view shape : shapes) {
    SCOPED_TRACE(std::string(shape));
    const std::string text =
        shape == "edge of packing"
            ? edge_of_packing_walk()
            : make_walk(shape, shape == "turns" ? 5'000'000 : 2 * store_capacity, 1,
                        WalkLayout::lines);
    const CellCount counted = testing::count_text(stores, text);
    if (!stores.horizontal.empty() && !stores.vertical.empty()) {
      const Preparation taken = preparation_of(stores);
      by_walks.insert(taken);
      // A staircase's rows fill their range: the index ranks the toggles,
      // though they come in no order.
      if (shape == "column") {
        EXPECT_EQ(taken.ways.toggles, detail::SideWay::index);
      }
    }
    const testing::Reference reference = testing::reference_trace(text);
    ASSERT_FALSE(reference.error.has_value());
    const auto [horizontal, vertical] = segments_of_runs(reference.horizontal, reference.vertical);
    EXPECT_EQ(counted, testing::count_by_sweep(horizontal, vertical));
  }
  using detail::SideWay;
  for (const SideWay way : {SideWay::index, SideWay::sort}) {
    EXPECT_TRUE(std::any_of(by_walks.begin(), by_walks.end(),
                            [&](const Preparation& p) { return p.ways.ranks == way; }))
        << "no walk ranks by way " << static_cast<int>(way);
    EXPECT_TRUE(std::any_of(by_walks.begin(), by_walks.end(),
                            [&](const Preparation& p) { return p.ways.toggles == way; }))
        << "no walk takes its toggles by way " << static_cast<int>(way);
  }
  // In one list, in two of pairs that pack, in two of pairs that do not.
  for (const std::pair<bool, bool>& form :
       {std::pair(true, false), std::pair(true, true), std::pair(false, true)}) {
    EXPECT_TRUE(std::any_of(by_walks.begin(), by_walks.end(),
                            [&](const Preparation& p) {
                              return p.ways.toggles == SideWay::sort && p.packed == form.first &&
                                     p.two_lists == form.second;
                            }))
        << "no walk sorts its toggles with packed pairs " << form.first << ", two lists "
        << form.second;
  }
  std::set<detail::SweepWays> ways;
  for (const Preparation& p : by_walks) ways.insert(p.ways);
  // How far the lines and firsts of a built store spread: over 2^20, over
  // 2^62, or at the edge of packing, where a key of 45 bits packs with the
  // index of one of store_capacity ends but not with that of one of twice
  // as many.
  enum class Spread : std::uint8_t { narrow, wide, edge };
  std::mt19937_64 random(12);
  const auto spread_out = [&](Spread spread, std::size_t count) {
    constexpr Coordinate wide = Coordinate{1} << 61;
    std::vector<Coordinate> values(count);
    for (Coordinate& value : values) {
      switch (spread) {
        case Spread::narrow:
          value = static_cast<Coordinate>(random() % (1U << 20));
          break;
        case Spread::wide:
          value = static_cast<Coordinate>(random() % (std::uint64_t{2} * wide)) - wide;
          break;
        case Spread::edge:
          value = static_cast<Coordinate>(random() % (std::uint64_t{3} << 43));
          break;
      }
    }
    std::sort(values.begin(), values.end());
    return values;
  };
  const std::pair<Spread, Spread> spreads[] = {{Spread::narrow, Spread::narrow},
                                               {Spread::narrow, Spread::wide},
                                               {Spread::wide, Spread::narrow},
                                               {Spread::wide, Spread::wide},
                                               {Spread::edge, Spread::edge}};
  for (const bool rows_follow_columns : {true, false}) {
    for (const bool columns_follow_rows : {true, false}) {
      for (const auto& [column_spread, row_spread] : spreads) {
        SCOPED_TRACE(std::to_string(rows_follow_columns) + std::to_string(columns_follow_rows) +
                     std::to_string(static_cast<int>(column_spread)) +
                     std::to_string(static_cast<int>(row_spread)));
        const std::size_t runs = store_capacity;
        const std::vector<Coordinate> columns = spread_out(column_spread, runs);
        const std::vector<Coordinate> rows = spread_out(row_spread, runs);
        const std::vector<Coordinate> firsts = spread_out(column_spread, runs);
        const std::uint64_t reach = column_spread == Spread::wide   ? std::uint64_t{1} << 61
                                    : column_spread == Spread::edge ? std::uint64_t{1} << 43
                                                                    : 1U << 19;
        stores.clear();
        const auto any_run = [&] { return static_cast<std::size_t>(random() % runs); };
        for (std::size_t i = 0; i < runs; ++i) {
          const Coordinate first = columns_follow_rows ? columns[i] : firsts[any_run()];
          stores.horizontal.push(
              {.row = rows[i],
               .first_column = first,
               .last_column = first + static_cast<Coordinate>(random() % reach)});
          const Coordinate first_row = rows_follow_columns ? rows[i] : rows[any_run()];
          stores.vertical.push({.column = columns[i],
                                .last_row = first_row + static_cast<Coordinate>(random() % 64),
                                .first_row = first_row});
        }
        const auto [horizontal, vertical] =
            segments_of_runs(stores.horizontal.runs(), stores.vertical.runs());
        const CellCount truth = testing::count_by_sweep(horizontal, vertical);
        const WalkCount counted = count_walk(stores, testing::count_memory);
        EXPECT_EQ(counted.cells, truth);
        {
          // The count that hands on its sweep, of the stores merged, and
          // a second sweep over what it handed on.
          std::optional<PreparedSweep> prepared;
          EXPECT_EQ(count_walk(stores, testing::count_memory, prepared).cells, truth);
          ASSERT_TRUE(prepared.has_value());
          EXPECT_EQ(count_crossings(*prepared, testing::count_memory), counted.crossings);
        }
        ways.insert(preparation_of(stores).ways);
      }
    }
  }
  for (const SideWay ranks : {SideWay::index, SideWay::sort}) {
    for (const SideWay toggles : {SideWay::index, SideWay::sort}) {
      EXPECT_TRUE(ways.contains({ranks, toggles}))
          << "never taken: ranks " << static_cast<int>(ranks) << ", toggles "
          << static_cast<int>(toggles);
    }
  }
}

}  // namespace
}  // namespace zufra
