// The whole count (trace, sort, merge, crossings, total) against independent
// computations: every short walk, and seeded random walks of mixed shapes.

#include <gtest/gtest.h>

#include <random>

#include "count/count.hpp"
#include "fixtures.hpp"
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
  }
}

}  // namespace
}  // namespace zufra
