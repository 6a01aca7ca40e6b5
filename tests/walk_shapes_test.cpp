// zufra-walk's shapes and layouts are what its --help says: each shape's
// stated property checked on its walks against an independent count or
// formula, and each layout's bytes against the separators it names. The
// walks are read back by a plain reader of their own here, not by zufra's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "shapes/walk_shapes.hpp"
#include "walk_oracle.hpp"

namespace zufra {
namespace {

using testing::CellSet;
using testing::Command;

// A command file taken apart: the count and what ends its line, and for
// every command its letter, the white space after T, the distance's digits
// and the white space after the command.
struct LaidOut {
  std::uint64_t count = 0;
  std::string count_end;
  std::vector<Command> commands;
  std::vector<std::string> after_t;
  std::vector<std::string> digits;
  std::vector<std::string> after_command;
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

LaidOut lay_apart(const std::string& text) {
  LaidOut out;
  std::size_t at = 0;
  const auto take = [&](auto in) {
    const std::size_t start = at;
    while (at < text.size() && in(text[at])) ++at;
    return text.substr(start, at - start);
  };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  out.count = std::stoull(take(digit));
  out.count_end = take(blank);
  while (at < text.size()) {
    const char letter = text[at++];
    EXPECT_TRUE(letter == 'T' || letter == 'K' || letter == 'L') << "at byte " << at - 1;
    Command command{letter};
    if (letter == 'T') {
      out.after_t.push_back(take(blank));
      out.digits.push_back(take(digit));
      command.distance = static_cast<std::uint32_t>(std::stoull(out.digits.back()));
    }
    out.commands.push_back(command);
    out.after_command.push_back(take(blank));
  }
  EXPECT_EQ(out.count, out.commands.size());
  return out;
}

std::vector<Command> commands_of(std::string_view shape, std::uint64_t moves,
                                 std::uint64_t seed = 1) {
  return lay_apart(make_walk(shape, moves, seed, WalkLayout::lines)).commands;
}

// A straight move: where it starts, its heading (0 growing x .. 3 falling
// y), its distance, and the turns just before it.
struct Move {
  std::int64_t x, y;
  int heading;
  std::uint32_t distance;
  std::string turns;
};

std::vector<Move> moves_of(const std::vector<Command>& commands) {
  std::vector<Move> moves;
  std::string turns;
  testing::follow_walk(commands, [&](std::int64_t x, std::int64_t y, int heading, std::uint32_t d) {
    moves.push_back({x, y, heading, d, {}});
  });
  std::size_t next = 0;
  for (const Command& c : commands) {
    if (c.letter == 'T') {
      moves[next++].turns = turns;
      turns.clear();
    } else {
      turns += c.letter;
    }
  }
  return moves;
}

// Cells entered both by a horizontal and by a vertical move.
std::int64_t crossings(const std::vector<Command>& commands) {
  const auto [horizontal, vertical] = testing::segments_of(commands);
  return static_cast<std::int64_t>(testing::count_by_sweep(horizontal, {}) +
                                   testing::count_by_sweep({}, vertical)) -
         static_cast<std::int64_t>(testing::count_by_sweep(horizontal, vertical));
}

// Rows walked in a zigzag from column 0 and crossed by columns walked in a
// zigzag: every column crosses every row, but for the first cell of each
// row that starts eastwards from column 0 (entered by the climb to it, not
// by the row); after an odd number of rows, the walk goes back along one
// more row, crossed at their top by the columns walked upwards.
std::int64_t zigzag_crossings(std::int64_t rows, std::int64_t columns) {
  return rows * columns - (rows + 1) / 2 + (rows % 2 == 1 ? columns / 2 : 0);
}

constexpr std::uint32_t widest = 0xFFFF'FFFFU;

TEST(WalkShapes, RandomTurnsBeforeEveryMoveOfUpTo1e9Cells) {
  for (const std::uint64_t seed : {1U, 2U, 7U}) {
    const std::vector<Move> moves = moves_of(commands_of("random", 500, seed));
    ASSERT_EQ(moves.size(), 500U);
    std::uint32_t longest = 0;
    for (const Move& m : moves) {
      EXPECT_TRUE(m.turns == "K" || m.turns == "L") << m.turns;
      EXPECT_LE(m.distance, 1'000'000'000U);
      longest = std::max(longest, m.distance);
    }
    EXPECT_GT(longest, 900'000'000U);
  }
  EXPECT_NE(make_walk("random", 20, 1, WalkLayout::lines),
            make_walk("random", 20, 2, WalkLayout::lines));
}

TEST(WalkShapes, BoxKeepsXAndYInMinus32To32) {
  const std::vector<Command> commands = commands_of("box", 5000);
  const std::vector<Move> moves = moves_of(commands);
  ASSERT_EQ(moves.size(), 5000U);
  const auto [horizontal, vertical] = testing::cells_by_orientation(commands);
  CellSet cells = horizontal;
  cells.insert(vertical.begin(), vertical.end());
  for (const auto& [x, y] : cells) {
    EXPECT_TRUE(x >= -32 && x <= 32 && y >= -32 && y <= 32) << x << ", " << y;
  }
  for (const Move& m : moves) EXPECT_LE(m.distance, 8U);
  // The whole box is used: 65 cells each way.
  std::int64_t low = 0;
  std::int64_t high = 0;
  for (const auto& [x, y] : cells) {
    low = std::min({low, x, y});
    high = std::max({high, x, y});
  }
  EXPECT_EQ(low, -32);
  EXPECT_EQ(high, 32);
  // Heavy overlap: the walk enters many times as many cells as there are.
  std::uint64_t entered = 0;
  for (const Move& m : moves) entered += m.distance;
  EXPECT_GT(entered, 4 * cells.size());
}

// The spiral's n moves of 1, 2, .., n cells enter n(n + 1) / 2 cells, none
// twice: 500500 for 1000 moves, as the README says.
TEST(WalkShapes, SpiralEntersEveryCellOnce) {
  for (std::uint64_t n = 0; n <= 40; ++n) {
    SCOPED_TRACE(n);
    const std::vector<Command> commands = commands_of("spiral", n);
    const std::vector<Move> moves = moves_of(commands);
    ASSERT_EQ(moves.size(), n);
    for (std::size_t i = 0; i < moves.size(); ++i) {
      EXPECT_EQ(moves[i].distance, i + 1);
      EXPECT_EQ(moves[i].turns, i == 0 ? "" : "K");
    }
    EXPECT_EQ(testing::count_by_cell_set(commands), n * (n + 1) / 2);
  }
  const auto [horizontal, vertical] = testing::segments_of(commands_of("spiral", 1000));
  EXPECT_EQ(testing::count_by_sweep(horizontal, vertical), 500'500U);
}

// The comb of n moves: n / 4 rows 2 apart, each n / 2 + 2 cells long, then
// as many columns 2 apart across them; 121501 cells, 39900 of them
// crossings, for 800 moves as the README's picture says.
TEST(WalkShapes, CombIsARowZigzagCrossedByAColumnZigzag) {
  for (std::uint64_t n = 0; n <= 64; ++n) {
    SCOPED_TRACE(n);
    const std::vector<Command> commands = commands_of("comb", n);
    const std::vector<Move> moves = moves_of(commands);
    const auto teeth = static_cast<std::int64_t>(n / 4);
    std::set<std::int64_t> rows;
    std::set<std::int64_t> columns;
    for (const Move& m : moves) {
      const bool long_move = m.distance == 2 * teeth + 2;
      EXPECT_TRUE(long_move || m.distance == 2) << m.distance;
      if (long_move) (m.heading % 2 == 0 ? rows : columns).insert(m.heading % 2 == 0 ? m.y : m.x);
    }
    EXPECT_EQ(columns.size(), teeth);
    EXPECT_EQ(rows.size(), teeth + teeth % 2);
    for (const std::int64_t row : rows) EXPECT_EQ(row % 2, 0);
    for (const std::int64_t column : columns) EXPECT_EQ(column % 2, 0);
    EXPECT_EQ(crossings(commands), teeth == 0 ? 0 : zigzag_crossings(teeth, teeth));
    // As near n as the pattern allows: 4 moves a tooth, and one back.
    EXPECT_LE(moves.size(), n + 1);
    EXPECT_GE(moves.size() + 3, n);
  }
  const std::vector<Command> comb = commands_of("comb", 800);
  EXPECT_EQ(testing::count_by_cell_set(comb), 121'501U);
  EXPECT_EQ(crossings(comb), 39'900);
}

TEST(WalkShapes, StraightGoesAlongXThenAlongYWithoutOverlap) {
  for (const std::uint64_t n : {0U, 1U, 2U, 7U, 100U}) {
    SCOPED_TRACE(n);
    const std::vector<Command> commands = commands_of("straight", n);
    const std::vector<Move> moves = moves_of(commands);
    ASSERT_EQ(moves.size(), n);
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < moves.size(); ++i) {
      EXPECT_EQ(moves[i].heading, i < n / 2 ? 0 : 1);
      EXPECT_TRUE(moves[i].distance >= 1 && moves[i].distance <= 1000);
      length += moves[i].distance;
    }
    EXPECT_EQ(testing::count_by_cell_set(commands), length);
  }
}

TEST(WalkShapes, TurnsAreTurnsAlone) {
  for (const std::uint64_t n : {0U, 1U, 1000U}) {
    const std::vector<Command> commands = commands_of("turns", n);
    EXPECT_EQ(commands.size(), n);
    for (const Command& c : commands) EXPECT_NE(c.letter, 'T');
  }
}

// Moves of up to 2^32 - 1 cells, a turn before each, whose ends drift more
// than 2^47 cells each way at capacity.
TEST(WalkShapes, WideDriftsOver2To47Cells) {
  for (const std::uint64_t seed : {1U, 7U}) {
    const std::vector<Move> moves = moves_of(commands_of("wide", 600'000, seed));
    ASSERT_EQ(moves.size(), 600'000U);
    std::int64_t low_x = 0, high_x = 0, low_y = 0, high_y = 0;
    for (const Move& m : moves) {
      EXPECT_TRUE(m.turns == "K" || m.turns == "L") << m.turns;
      low_x = std::min(low_x, m.x);
      high_x = std::max(high_x, m.x);
      low_y = std::min(low_y, m.y);
      high_y = std::max(high_y, m.y);
    }
    EXPECT_GT(high_x - low_x, std::int64_t{1} << 47);
    EXPECT_GT(high_y - low_y, std::int64_t{1} << 47);
  }
}

TEST(WalkShapes, TwoLinesKeepsEveryHorizontalMoveOnOneOfTwoRows) {
  for (const std::uint64_t n : {0U, 1U, 2U, 5U, 1000U}) {
    SCOPED_TRACE(n);
    const std::vector<Move> moves = moves_of(commands_of("two_lines", n));
    ASSERT_EQ(moves.size(), n);
    std::set<std::int64_t> rows;
    for (const Move& m : moves) {
      if (m.heading % 2 == 0) {
        EXPECT_TRUE(m.y == 0 || m.y == widest) << m.y;
        rows.insert(m.y);
      } else {
        EXPECT_EQ(m.distance, widest);
      }
    }
    EXPECT_EQ(rows.size(), n >= 3 ? 2U : (n > 0 ? 1U : 0U));
  }
}

TEST(WalkShapes, UTurnsComeInPairsTurnedAbout) {
  const std::vector<Move> moves = moves_of(commands_of("u_turns", 1000));
  ASSERT_EQ(moves.size(), 1000U);
  for (std::size_t i = 0; i < moves.size(); ++i) {
    EXPECT_LE(moves[i].distance, 1'000'000'000U);
    if (i % 2 == 1) {
      EXPECT_EQ(moves[i].heading, (moves[i - 1].heading + 2) % 4) << i;
    } else if (i > 0) {
      EXPECT_EQ(moves[i].heading % 2, 1 - moves[i - 1].heading % 2) << i;
    }
  }
}

// Rows of 2^32 - 1 cells on consecutive lines, crossed by min(100, n / 4)
// columns, each across every row.
TEST(WalkShapes, LatticeIsLongRowsCrossedBy100Columns) {
  for (const std::uint64_t n : {8U, 10U, 12U, 40U, 401U, 402U, 404U, 1000U}) {
    SCOPED_TRACE(n);
    const std::vector<Command> commands = commands_of("lattice", n);
    const std::vector<Move> moves = moves_of(commands);
    const auto expected_columns = static_cast<std::int64_t>(std::min<std::uint64_t>(100, n / 4));
    const auto expected_rows = static_cast<std::int64_t>(n / 2) - expected_columns;
    std::set<std::int64_t> rows;
    std::set<std::int64_t> columns;
    for (const Move& m : moves) {
      if (m.heading % 2 == 0 && m.distance == widest) rows.insert(m.y);
      if (m.heading % 2 == 1 && m.distance > 1) {
        columns.insert(m.x);
        EXPECT_EQ(m.distance, expected_rows + 1);
        EXPECT_TRUE(m.x >= 0 && m.x <= widest) << m.x;
      }
    }
    EXPECT_EQ(columns.size(), expected_columns);
    EXPECT_EQ(rows.size(), expected_rows + expected_rows % 2);
    EXPECT_EQ(*rows.begin(), 0);
    EXPECT_EQ(*rows.rbegin(), static_cast<std::int64_t>(rows.size()) - 1);
    EXPECT_EQ(crossings(commands), zigzag_crossings(expected_rows, expected_columns));
    // As near n as the pattern allows: two moves a row and a column, and
    // one back.
    EXPECT_LE(moves.size(), n + 1);
    EXPECT_GE(moves.size() + 2, n);
  }
}

TEST(WalkShapes, ColumnClimbsOneCellAmong300000ColumnsThenOnce60Million) {
  const std::vector<Move> moves = moves_of(commands_of("column", 10'000));
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().distance, 60'000'000U);
  EXPECT_EQ(moves.back().heading, 1);
  std::set<std::int64_t> columns;
  for (std::size_t i = 0; i + 1 < moves.size(); ++i) {
    EXPECT_TRUE(moves[i].x >= 0 && moves[i].x < 300'000) << moves[i].x;
    if (moves[i].heading % 2 == 1) {
      EXPECT_EQ(moves[i].heading, 1);
      EXPECT_EQ(moves[i].distance, 1U);
      columns.insert(moves[i].x);
    }
  }
  EXPECT_GT(columns.size(), 4'900U);
  // As near MOVES as the pattern allows: pairs of moves, then the climb.
  EXPECT_EQ(moves.size(), 9'999U);
}

// The number of moves each shape makes of MOVES, as --help states it: MOVES,
// but for turns none, and with k = MOVES / 4 and h = MOVES / 2 rounded down,
// comb 4k (4k + 1 for odd k), lattice 2h (2h + 1 for odd h - min(100, k))
// and column 2h - 1 (1 below 2).
TEST(WalkShapes, MakeTheMovesHelpStates) {
  for (std::uint64_t n = 0; n <= 420; n += n < 60 ? 1 : 37) {
    SCOPED_TRACE(n);
    const std::uint64_t k = n / 4;
    const std::uint64_t h = n / 2;
    for (const NamedShape& shape : walk_shapes) {
      SCOPED_TRACE(shape.name);
      std::uint64_t expected = n;
      if (shape.name == "turns") expected = 0;
      if (shape.name == "comb") expected = 4 * k + k % 2;
      if (shape.name == "lattice") expected = 2 * h + (h - std::min<std::uint64_t>(100, k)) % 2;
      if (shape.name == "column") expected = h < 1 ? 1 : 2 * h - 1;
      EXPECT_EQ(moves_of(commands_of(shape.name, n)).size(), expected);
    }
  }
}

// Each layout's bytes as --help describes them, and the same commands in
// every layout.
TEST(WalkLayouts, SeparateCommandsAsHelpSays) {
  const std::set<std::string> newline = {"\n"};
  const std::set<std::string> space = {" "};
  const std::set<std::string> nothing = {""};
  const struct {
    WalkLayout layout;
    std::string count_end;
    std::set<std::string> after_t;
    std::set<std::string> after_command;
    std::size_t leading_zeros;
  } cases[] = {
      {WalkLayout::lines, "\n", space, newline, 0},
      {WalkLayout::spaced, "\n", space, space, 0},
      {WalkLayout::packed, "\n", nothing, nothing, 0},
      {WalkLayout::zeros, "\n", space, newline, 12},
      {WalkLayout::blank, "\n", space, {std::string(40, ' ')}, 0},
      {WalkLayout::crlf, "\r\n", space, {"\r\n"}, 0},
      {WalkLayout::tabs, "\n", {"\t"}, newline, 0},
      {WalkLayout::mixed, "\n", {" ", "  ", "\t"}, {"\n", "\r\n", " ", "\t\n", "  \n"}, 0},
  };
  const std::vector<Command> walk = commands_of("random", 300, 3);
  for (const auto& c : cases) {
    const std::string_view name =
        std::find_if(std::begin(walk_layouts), std::end(walk_layouts), [&](const NamedLayout& l) {
          return l.layout == c.layout;
        })->name;
    SCOPED_TRACE(name);
    const LaidOut laid = lay_apart(make_walk("random", 300, 3, c.layout));
    EXPECT_EQ(laid.count_end, c.count_end);
    // Every separator the layout names, and no other.
    EXPECT_EQ(std::set<std::string>(laid.after_t.begin(), laid.after_t.end()), c.after_t);
    EXPECT_EQ(std::set<std::string>(laid.after_command.begin(), laid.after_command.end()),
              c.after_command);
    for (const std::string& digits : laid.digits) {
      const std::size_t zeros = std::min(digits.find_first_not_of('0'), digits.size() - 1);
      EXPECT_EQ(zeros, c.leading_zeros) << digits;
    }
    ASSERT_EQ(laid.commands.size(), walk.size());
    for (std::size_t i = 0; i < walk.size(); ++i) {
      EXPECT_EQ(laid.commands[i].letter, walk[i].letter);
      EXPECT_EQ(laid.commands[i].distance, walk[i].distance);
    }
  }
}

}  // namespace
}  // namespace zufra
