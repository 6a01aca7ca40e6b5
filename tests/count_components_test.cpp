// Each counting component against a naive version, on every small input and
// on seeded random ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include "count/detail/active_columns.hpp"
#include "count/detail/line_index.hpp"
#include "count/detail/merge.hpp"
#include "count/detail/radix_sort.hpp"
#include "count/detail/sort.hpp"
#include "count/detail/sweep_preparation.hpp"
#include "count/detail/workspace.hpp"
#include "count/memory.hpp"
#include "runs/run_store.hpp"

namespace zufra {
namespace {

constinit CountMemory memory{};

TEST(RadixSort, MatchesStableSortOnSeededKeys) {
  std::mt19937_64 random(7);
  // Key ranges that skip or keep digits, cross the sign flip, and (the
  // widest two) leave no room to pack an index: both kinds of result.
  const std::int64_t spans[] = {0,
                                1,
                                255,
                                2047,
                                70'000,
                                std::int64_t{1} << 40,
                                std::int64_t{1} << 60,
                                std::numeric_limits<std::int64_t>::max()};
  std::vector<std::uint64_t> words(1000);
  std::vector<std::uint64_t> word_scratch(1000);
  std::vector<std::uint32_t> indices(1000);
  std::vector<std::uint32_t> index_scratch(1000);
  const detail::SortBuffers buffers{words, word_scratch, indices, index_scratch};
  for (const std::size_t n : {0UL, 1UL, 2UL, 17UL, 1000UL}) {
    for (const std::int64_t span : spans) {
      for (const bool clustered : {false, true}) {
        std::vector<std::uint64_t> keys(n);
        // Keys drawn from few values where the span allows, so that ties
        // occur; or from three clusters (the lowest and highest keys among
        // them) so that long stretches share their top bits.
        for (std::uint64_t& key : keys) {
          const auto v =
              static_cast<std::int64_t>(random() % (static_cast<std::uint64_t>(span) + 1));
          key = detail::order_key(random() % 2 == 0 ? v : -v);
          if (clustered) {
            const std::int64_t centres[] = {-span, 0, span - 5000};
            key = detail::order_key(centres[random() % 3] +
                                    static_cast<std::int64_t>(random() % 5000));
          }
        }
        std::vector<std::uint32_t> expected(n);
        for (std::size_t i = 0; i < n; ++i) expected[i] = static_cast<std::uint32_t>(i);
        std::stable_sort(expected.begin(), expected.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
        std::uint64_t min = keys.empty() ? 0 : *std::min_element(keys.begin(), keys.end());
        std::uint64_t max = keys.empty() ? 0 : *std::max_element(keys.begin(), keys.end());
        bool called = false;
        detail::sort_indices(
            n, [&](std::size_t i) { return keys[i]; }, min, max, buffers)
            .visit([&](const auto& sorted) {
              called = true;
              for (std::size_t k = 0; k < n; ++k) {
                ASSERT_EQ(sorted.index(k), expected[k])
                    << "n " << n << " span " << span << " at " << k;
                ASSERT_EQ(sorted.key(k), keys[expected[k]]) << "n " << n << " span " << span;
              }
            });
        EXPECT_TRUE(called);
      }
    }
  }
}

TEST(RadixSort, OrderKeyKeepsSignedOrder) {
  const std::int64_t values[] = {std::numeric_limits<std::int64_t>::min(), -5, -1, 0, 3,
                                 std::numeric_limits<std::int64_t>::max()};
  for (std::size_t i = 1; i < std::size(values); ++i) {
    EXPECT_LT(detail::order_key(values[i - 1]), detail::order_key(values[i]));
  }
}

// Toggles that add their counts in 16-byte vectors and in 32-byte ones.
template <std::size_t VectorBytes>
void check_against_a_plain_set() {
  std::mt19937 random(13);
  // Column counts whose groups fill whole vectors of 4 and 8 group counts
  // (49,152 to 65,535 columns: 4 groups; 114,688 to 131,071: 8), so that a
  // total left out of the vectors' reach shows.
  for (const std::size_t columns : {1UL, 63UL, 64UL, 65UL, 700UL, 1024UL, 40'000UL, 49'152UL,
                                    60'000UL, 65'535UL, 120'000UL, 300'000UL}) {
    using detail::ActiveColumns;
    // Stale contents, which the constructor clears.
    std::vector<std::uint64_t> bits(ActiveColumns::words_for(columns), ~0ULL);
    std::vector<std::uint16_t> word_counts(ActiveColumns::words_for(columns), 77);
    std::vector<std::uint16_t> block_counts(ActiveColumns::blocks_for(columns), 77);
    std::vector<std::uint32_t> group_counts(ActiveColumns::group_counts_for(columns), 77);
    ActiveColumns active({bits, word_counts, block_counts, group_counts}, columns);
    std::vector<bool> plain(columns, false);
    for (int step = 0; step < 3000; ++step) {
      const std::size_t c = random() % columns;
      active.toggle<VectorBytes>(c);
      plain[c] = !plain[c];
      const std::size_t end = random() % (columns + 1);
      const std::size_t begin = random() % (columns + 1);  // may pass end: counts 0
      const auto expected = static_cast<std::uint32_t>(
          begin >= end ? 0
                       : std::count(plain.begin() + static_cast<std::ptrdiff_t>(begin),
                                    plain.begin() + static_cast<std::ptrdiff_t>(end), true));
      ASSERT_EQ(active.count(begin, end), expected) << "columns " << columns << " step " << step;
      std::size_t next = begin;
      while (next < columns && !plain[next]) ++next;
      ASSERT_EQ(std::min(active.next_active(begin), columns), next)
          << "columns " << columns << " step " << step;
    }
  }
}

TEST(ActiveColumns, MatchesAPlainSetOnSeededToggles) {
  check_against_a_plain_set<16>();
  check_against_a_plain_set<32>();
}

// Ranks from the index against a count over the runs, for keys on, beside
// and beyond every line; and the index declines the stores it would serve
// badly: lines too wide to pack with a position, or crowded into a few of
// its buckets, and, where asked for dense lines only, lines that fill no
// more than half of their range.
TEST(LineIndex, RanksLikeACountOnSeededStores) {
  std::mt19937_64 random(31);
  struct Case {
    std::int64_t spread;   // lines drawn from [0, spread)
    std::int64_t outlier;  // and, when not 0, one run on this line
    std::size_t cluster;   // the first runs (up to 1 %) on as many adjacent lines
    bool serves;
  };
  const Case cases[] = {{1, 0, 0, true},
                        {5, 0, 0, true},
                        {1000, 0, 0, true},
                        {4000, 0, 0, true},  // 5,000 runs: lines on about 70 % of the range
                        {8000, 0, 0, true},  // on about 46 %
                        {std::int64_t{1} << 40, 0, 0, true},
                        {std::int64_t{1} << 40, 0, 40, true},      // one bucket is halved
                        {8, std::int64_t{1} << 40, 0, false},      // crowded
                        {1000, std::int64_t{1} << 61, 0, false}};  // too wide
  std::vector<std::uint64_t> lines(5001);
  // 5,000 lines take up to 2^13 + 1 buckets, two to a word.
  std::vector<std::uint64_t> buckets((std::size_t{1} << 12) + 1);
  for (const std::size_t n : {1UL, 2UL, 3UL, 50UL, 5000UL}) {
    for (const Case& c : cases) {
      std::vector<VerticalRun> runs(n);
      for (VerticalRun& run : runs) {
        run.column =
            static_cast<Coordinate>(random() % static_cast<std::uint64_t>(c.spread)) - c.spread / 2;
      }
      for (std::size_t i = 0; i < std::min(c.cluster, n / 100); ++i) {
        runs[i].column = static_cast<Coordinate>(i);
      }
      if (c.outlier != 0) runs.back().column = c.outlier;
      std::sort(runs.begin(), runs.end(), run_precedes<VerticalRun>);
      const bool serves_if_dense =
          detail::LineIndex().build<VerticalRun>(runs, {lines, buckets}, true);
      detail::LineIndex index;
      const bool serves = index.build<VerticalRun>(runs, {lines, buckets});
      // A few lines can neither crowd nor fail to pack.
      if (n >= 50) {
        ASSERT_EQ(serves, c.serves) << n << " runs, spread " << c.spread;
      }
      std::vector<Coordinate> distinct;
      for (const VerticalRun& run : runs) {
        if (distinct.empty() || distinct.back() != run.column) distinct.push_back(run.column);
      }
      const auto range = static_cast<std::uint64_t>(distinct.back() - distinct.front());
      ASSERT_EQ(serves_if_dense, serves && range < 2 * distinct.size())
          << n << " runs, spread " << c.spread;
      if (!serves) continue;
      const auto rank = [&](std::uint64_t key) {
        return static_cast<std::uint32_t>(
            std::count_if(runs.begin(), runs.end(),
                          [&](const VerticalRun& r) { return detail::order_key(r.column) < key; }));
      };
      std::vector<std::uint64_t> keys = {0, 1, ~std::uint64_t{0}, ~std::uint64_t{0} - 1};
      for (const VerticalRun& run : runs) {
        const std::uint64_t key = detail::order_key(run.column);
        keys.insert(keys.end(), {key - 1, key, key + 1, key + 2});
      }
      for (const std::uint64_t key : keys) {
        ASSERT_EQ(index.rank_below(key), rank(key)) << n << " runs, key " << key;
      }
    }
  }
}

// Both paths of the run sort (one packed word per run, and two passes over
// wide ranges) against std::sort: the same (line, first) sequence, and the
// same runs.
TEST(RunSort, MatchesStdSortOnSeededRuns) {
  std::mt19937_64 random(23);
  const std::int64_t spans[] = {0, 3, 1000, std::int64_t{1} << 30, std::int64_t{1} << 51};
  for (const std::size_t n : {0UL, 1UL, 2UL, 50UL, 5000UL}) {
    for (const std::int64_t line_span : spans) {
      for (const std::int64_t first_span : spans) {
        std::vector<HorizontalRun> runs(n);
        for (HorizontalRun& r : runs) {
          const auto pick = [&](std::int64_t span) {
            return static_cast<Coordinate>(random() % (static_cast<std::uint64_t>(span) + 1)) -
                   span / 2;
          };
          r.row = pick(line_span);
          r.first_column = pick(first_span);
          r.last_column = r.first_column + static_cast<Coordinate>(random() % 5) - 1;
        }
        // Half the inputs come already in line order, as many walks leave a
        // store: the sort must still order each line by first.
        if (random() % 2 == 0) {
          std::stable_sort(
              runs.begin(), runs.end(),
              [](const HorizontalRun& a, const HorizontalRun& b) { return a.row < b.row; });
        }
        std::vector<HorizontalRun> expected = runs;
        std::sort(expected.begin(), expected.end(), run_precedes<HorizontalRun>);
        sort_runs(std::span(runs), memory);
        const auto key = [](const HorizontalRun& r) { return std::pair(r.row, r.first_column); };
        for (std::size_t i = 0; i < n; ++i) {
          ASSERT_EQ(key(runs[i]), key(expected[i])) << n << " " << line_span << " " << first_span;
        }
        const auto all = [](const HorizontalRun& a, const HorizontalRun& b) {
          return std::tuple(a.row, a.first_column, a.last_column) <
                 std::tuple(b.row, b.first_column, b.last_column);
        };
        std::sort(runs.begin(), runs.end(), all);
        std::sort(expected.begin(), expected.end(), all);
        ASSERT_EQ(runs, expected) << n << " " << line_span << " " << first_span;
      }
    }
  }
}

// Wide ranges (line and first too wide for one key): runs on three far
// lines, each line's stretch sorted by first; and runs on lines so close
// that they share the top bits the first passes order by (with one far
// line), whose stretches are sorted again, by comparison when short and by
// the same sort when long.
TEST(RunSort, SortsWideRanges) {
  std::mt19937_64 random(29);
  const Coordinate far_lines[] = {-(Coordinate{1} << 50), 0, Coordinate{1} << 50};
  // 0: the three far lines; else lines drawn from [0, cluster).
  for (const Coordinate cluster :
       {Coordinate{0}, Coordinate{1}, Coordinate{40}, Coordinate{1} << 20}) {
    for (const std::size_t n : {2UL, 3UL, 9UL, 20UL, 300UL, 3000UL}) {
      std::vector<VerticalRun> runs(n);
      for (VerticalRun& r : runs) {
        r.column = cluster == 0
                       ? far_lines[random() % 3]
                       : static_cast<Coordinate>(random() % static_cast<std::uint64_t>(cluster));
        r.first_row =
            static_cast<Coordinate>(random() % (std::uint64_t{1} << 53)) - (Coordinate{1} << 52);
        r.last_row = r.first_row + static_cast<Coordinate>(random() % 4);
      }
      if (cluster != 0) runs.front().column = Coordinate{1} << 60;
      std::vector<VerticalRun> expected = runs;
      const auto all = [](const VerticalRun& a, const VerticalRun& b) {
        return std::tuple(a.column, a.first_row, a.last_row) <
               std::tuple(b.column, b.first_row, b.last_row);
      };
      std::sort(expected.begin(), expected.end(), all);
      sort_runs(std::span(runs), memory);
      // Firsts are distinct here (53 random bits), so the order is unique.
      ASSERT_EQ(runs, expected) << "n " << n << ", cluster " << cluster;
    }
  }
}

struct MergeCase {
  const char* name;
  std::vector<HorizontalRun> sorted;
  std::vector<HorizontalRun> merged;
};

TEST(Merge, JoinsOverlappingAndTouchingRunsOnALine) {
  const MergeCase cases[] = {
      {"none", {}, {}},
      {"one", {{0, 4, 3}}, {{0, 4, 3}}},
      {"touching join", {{0, 1, 3}, {0, 4, 5}}, {{0, 1, 5}}},
      {"a gap keeps them apart", {{0, 1, 3}, {0, 5, 6}}, {{0, 1, 3}, {0, 5, 6}}},
      {"inside disappears", {{0, 1, 10}, {0, 3, 4}}, {{0, 1, 10}}},
      {"different lines never merge",
       {{0, 1, 10}, {1, 1, 10}, {2, 11, 12}},
       {{0, 1, 10}, {1, 1, 10}, {2, 11, 12}}},
      {"empty run opens and absorbs", {{0, 4, 3}, {0, 4, 6}}, {{0, 4, 6}}},
      {"empty run inside adds nothing", {{0, 1, 5}, {0, 3, 2}}, {{0, 1, 5}}},
      {"empty run right after touches", {{0, 1, 5}, {0, 6, 5}, {0, 6, 8}}, {{0, 1, 8}}},
      {"chain", {{-2, -9, -7}, {-2, -8, -3}, {-2, -2, 0}, {-2, 2, 2}}, {{-2, -9, 0}, {-2, 2, 2}}},
      {"equal firsts, any lasts", {{0, 1, 2}, {0, 1, 9}, {0, 1, 4}}, {{0, 1, 9}}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<HorizontalRun> runs = c.sorted;
    const MergedRuns merged = merge_runs(std::span(runs));
    runs.resize(merged.runs);
    EXPECT_EQ(runs, c.merged);
    CellCount cells = 0;
    for (const HorizontalRun& r : c.merged) cells += run_length(r);
    EXPECT_EQ(merged.cells, cells);
  }
}

// Cells of sorted runs on one line, as a set of (line, cell) pairs.
std::vector<std::pair<Coordinate, Coordinate>> cells_of(const std::vector<VerticalRun>& runs) {
  std::vector<std::pair<Coordinate, Coordinate>> cells;
  for (const VerticalRun& r : runs) {
    for (Coordinate c = r.first_row; c <= r.last_row; ++c) cells.emplace_back(r.column, c);
  }
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  return cells;
}

TEST(SortAndMerge, CoverTheSameCellsOnceOnSeededRuns) {
  std::mt19937 random(3);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t n = random() % 12;
    std::vector<VerticalRun> runs;
    for (std::size_t i = 0; i < n; ++i) {
      const Coordinate first = static_cast<Coordinate>(random() % 12) - 6;
      const Coordinate last = first - 1 + static_cast<Coordinate>(random() % 5);
      runs.push_back(
          {.column = static_cast<Coordinate>(random() % 3), .last_row = last, .first_row = first});
    }
    const auto expected = cells_of(runs);
    sort_runs(std::span(runs), memory);
    ASSERT_TRUE(std::is_sorted(runs.begin(), runs.end(), run_precedes<VerticalRun>));
    const MergedRuns merged = merge_runs(std::span(runs));
    runs.resize(merged.runs);
    ASSERT_EQ(cells_of(runs), expected) << "round " << round;
    ASSERT_EQ(merged.cells, expected.size()) << "round " << round;
    CellCount lengths = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      lengths += run_length(runs[i]);
      if (i != 0 && runs[i].column == runs[i - 1].column) {
        ASSERT_GT(runs[i].first_row, runs[i - 1].last_row + 1) << "round " << round;
      }
    }
    ASSERT_EQ(lengths, expected.size()) << "round " << round;
  }
}

// The plan that prepare_sweep hands the sweep holds the arrays its
// toggles lie in until it is destroyed: another loan of one of them fails
// while it lives (in builds with asserts), and none is left held after.
// Stores laid out to group the toggles, to sort them in one sort, and to
// sort them in two (lines spread over 2^62).
TEST(SweepPlan, HoldsTheArraysOfItsTogglesWhileItLives) {
#ifdef NDEBUG
  GTEST_SKIP() << "loans are checked only in builds with asserts";
#else
  // Forked, not run again from the start, which an emulator cannot do.
  GTEST_FLAG_SET(death_test_style, "fast");
  static RunStores stores;
  struct Case {
    const char* layout;
    Coordinate spacing;  // between neighbouring lines of either store
    bool in_order;       // whether the vertical runs' rows follow their columns
  };
  const Case cases[] = {
      {"grouped", 2, true}, {"one sort", 3, false}, {"two sorts", Coordinate{1} << 44, false}};
  std::mt19937_64 random(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    stores.clear();
    constexpr std::size_t runs = 40'000;
    for (std::size_t i = 0; i < runs; ++i) {
      const Coordinate at = static_cast<Coordinate>(i) * c.spacing;
      const Coordinate row = c.in_order ? at : static_cast<Coordinate>(random() % runs) * c.spacing;
      stores.horizontal.push({.row = at, .first_column = at, .last_column = at + 3 * c.spacing});
      stores.vertical.push({.column = at, .last_row = row + c.spacing, .first_row = row});
    }
    const std::span<const HorizontalRun> horizontal = stores.horizontal.runs();
    const std::span<const VerticalRun> vertical = stores.vertical.runs();
    {
      detail::SweepPlan made = detail::prepare_sweep(horizontal, vertical, memory);
      // A plan moved on leaves an empty one behind, and its arrays go
      // with it.
      const detail::SweepPlan plan = std::move(made);
      EXPECT_TRUE(made.ranks.empty());  // NOLINT(bugprone-use-after-move): what is left
      EXPECT_EQ(plan.ranks.size(), 2 * runs);
      if (const auto* grouped = std::get_if<detail::GroupedToggles>(&made.toggles)) {
        EXPECT_TRUE(grouped->runs.empty() && grouped->ends.empty());
      }
      if (const auto* left = std::get_if<detail::SortedEnds>(&made.toggles)) {
        EXPECT_EQ(left->firsts().words, nullptr);
        EXPECT_EQ(left->lasts().words, nullptr);
        EXPECT_TRUE(left->indices.empty());
      }
      const auto* sorted = std::get_if<detail::SortedEnds>(&plan.toggles);
      ASSERT_EQ(sorted == nullptr, c.in_order);
      if (sorted != nullptr) {
        ASSERT_EQ(sorted->end_shift, c.spacing == 3 ? 0U : 1U);
      }
      EXPECT_DEATH(detail::Loan{detail::Area::ranks_area}, "two holders");
      if (sorted == nullptr) {
        EXPECT_DEATH(detail::Loan{detail::Area::events_area}, "two holders");
        EXPECT_DEATH(detail::Loan{detail::Area::event_ends_area}, "two holders");
      } else {
        EXPECT_DEATH(detail::Loan{detail::Area::words_a}, "two holders");
        EXPECT_DEATH(
            detail::Loan(sorted->end_shift == 0 ? detail::Area::words_b : detail::Area::words_c),
            "two holders");
        // Keys too wide to pack in two sorts: the indices, in the events.
        ASSERT_EQ(sorted->firsts().packed(), c.spacing == 3);
        if (!sorted->firsts().packed()) {
          EXPECT_DEATH(detail::Loan{detail::Area::events_area}, "two holders");
        }
      }
    }
    const detail::Loan after(detail::Loan::all_areas);
  }
#endif
}

}  // namespace
}  // namespace zufra
