#pragma once
// Command files of named shapes: what zufra-walk writes, and what the tests,
// the benchmarks and the performance report measure.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace zufra {

enum class WalkLayout { lines, spaced, packed, zeros, blank, crlf, tabs, mixed };

// Every layout by its name, and what it is.
struct NamedLayout {
  std::string_view name;
  WalkLayout layout;
  std::string_view summary;
};
inline constexpr NamedLayout walk_layouts[] = {
    {"lines", WalkLayout::lines, "one command a line"},
    {"spaced", WalkLayout::spaced, "all on one line, a space after each"},
    {"packed", WalkLayout::packed, "letters and distances run together: KT5L"},
    {"zeros", WalkLayout::zeros, "one a line, 12 leading zeros on every distance"},
    {"blank", WalkLayout::blank, "all on one line, 40 spaces after each"},
    {"crlf", WalkLayout::crlf, "one a line, ended by CR LF as on Windows"},
    {"tabs", WalkLayout::tabs, "one a line, a tab after T"},
    {"mixed", WalkLayout::mixed, "blanks, tabs and CR LF mixed as people write them"}};

// Writes commands in one of eight layouts, the count on a line of its own
// before them: one per line, all on the count's next line with a space
// after every command, letters run together (no line end after them), one per
// line with 12 leading zeros on every distance, all on the count's next
// line with 40 spaces after every command, one per line with every line
// (the count's too) ended by a carriage return and a line feed, one per
// line with a tab after T, or a mix of all the white space a person or
// another program writes (one or two spaces or a tab after T; a line feed,
// CR LF, a space, or trailing blanks before a line feed after each
// command).
class CommandWriter {
 public:
  explicit CommandWriter(WalkLayout layout) : layout_(layout) {}

  void turn(char letter) {
    body_ += letter;
    separate();
    ++commands_;
  }
  void move(std::uint32_t distance) {
    body_ += 'T';
    if (layout_ == WalkLayout::tabs) {
      body_ += '\t';
    } else if (layout_ == WalkLayout::mixed) {
      static constexpr const char* after_t[] = {" ", " ", " ", "  ", "\t"};
      body_ += after_t[next_pick() % 5];
    } else if (layout_ != WalkLayout::packed) {
      body_ += ' ';
    }
    if (layout_ == WalkLayout::zeros) body_ += "000000000000";
    body_ += std::to_string(distance);
    separate();
    ++commands_;
    ++moves_;
  }
  // Turns to face `heading` (0 growing x .. 3 falling y) and moves.
  void go(unsigned heading, std::uint32_t distance) {
    const unsigned left = (heading + 4 - heading_) & 3U;
    if (left == 1) turn('K');
    if (left == 2) {
      turn('K');
      turn('K');
    }
    if (left == 3) turn('L');
    heading_ = heading;
    move(distance);
  }
  std::uint64_t moves() const { return moves_; }
  std::string text() const {
    return std::to_string(commands_) + (layout_ == WalkLayout::crlf ? "\r\n" : "\n") + body_;
  }

 private:
  void separate() {
    if (layout_ == WalkLayout::lines || layout_ == WalkLayout::zeros ||
        layout_ == WalkLayout::tabs) {
      body_ += '\n';
    }
    if (layout_ == WalkLayout::spaced) body_ += ' ';
    if (layout_ == WalkLayout::blank) body_.append(40, ' ');
    if (layout_ == WalkLayout::crlf) body_ += "\r\n";
    if (layout_ == WalkLayout::mixed) {
      static constexpr const char* after[] = {"\n", "\n", "\n", "\r\n", " ", "\t\n", "  \n"};
      body_ += after[next_pick() % 7];
    }
  }
  // A fixed sequence of picks for the mixed layout, the same for every walk.
  std::uint32_t next_pick() {
    pick_ = pick_ * 1664525U + 1013904223U;
    return pick_ >> 16;
  }
  std::uint32_t pick_ = 1;
  WalkLayout layout_;
  std::string body_;
  std::uint64_t commands_ = 0;
  std::uint64_t moves_ = 0;
  unsigned heading_ = 0;
};

// Every shape by its name, and what it is.
struct NamedShape {
  std::string_view name;
  std::string_view summary;
};
inline constexpr NamedShape walk_shapes[] = {
    {"random", "a turn before every move, moves of up to 10^9 cells"},
    {"box", "short moves with x and y in -32..32: heavy overlap"},
    {"spiral", "an outward spiral, each move one cell longer"},
    {"comb", "a horizontal zigzag crossed by a vertical one"},
    {"straight", "half the moves along x, then half along y, none overlapping"},
    {"turns", "MOVES turns and no move"},
    {"wide", "moves of up to 2^32 - 1 cells drifting over 2^47 cells"},
    {"two_lines", "every horizontal move on one of two rows 2^32 - 1 apart"},
    {"u_turns", "moves in pairs turned about, of up to 10^9 cells"},
    {"lattice", "rows of 2^32 - 1 cells crossed by min(100, MOVES / 4) columns"},
    {"column", "one-cell climbs among 300,000 columns, then one long climb"}};

// The most MOVES of a walk of `shape` that zufra counts: 600000 moves (each
// shape keeps each orientation within 300000 runs), or for "turns" 10^8
// turns (the file in memory stays below 200 MB).
constexpr std::uint64_t max_walk_moves(std::string_view shape) {
  return shape == "turns" ? 100'000'000 : 600'000;
}

// The command file of `moves` moves (turns for "turns") of the named shape,
// at most max_walk_moves; empty for an unknown name.
inline std::string make_walk(std::string_view shape, std::uint64_t moves, std::uint64_t seed,
                             WalkLayout layout) {
  std::mt19937_64 random(seed);
  CommandWriter out(layout);
  if (shape == "random") {
    // A turn before every move; distances up to 10^9.
    for (std::uint64_t i = 0; i < moves; ++i) {
      out.turn(random() % 2 == 0 ? 'K' : 'L');
      out.move(static_cast<std::uint32_t>(random() % 1'000'000'001));
    }
  } else if (shape == "box") {
    // Short moves with x and y kept in -32..32 (a box of 65 x 65 cells): heavy
    // overlap.
    std::int64_t x = 0;
    std::int64_t y = 0;
    for (std::uint64_t i = 0; i < moves; ++i) {
      const auto d = static_cast<std::uint32_t>(random() % 9);
      const bool horizontal = i % 2 == 0;
      std::int64_t& at = horizontal ? x : y;
      const bool forward = at + d <= 32 && (at - d < -32 || random() % 2 == 0);
      at += forward ? d : -static_cast<std::int64_t>(d);
      out.go(horizontal ? (forward ? 0U : 2U) : (forward ? 1U : 3U), d);
    }
  } else if (shape == "spiral") {
    // Outwards, every turn counter-clockwise: rows and columns nest.
    for (std::uint64_t i = 0; i < moves; ++i) {
      out.move(static_cast<std::uint32_t>(i + 1));
      out.turn('K');
    }
  } else if (shape == "comb") {
    // A horizontal zigzag over rows 0, 2, 4, ..., then a vertical zigzag over
    // columns 0, 2, 4, ... across it: about (moves / 4)^2 crossings.
    const std::uint64_t teeth = moves / 4;
    const auto width = static_cast<std::uint32_t>(2 * teeth + 2);
    for (std::uint64_t i = 0; i < teeth; ++i) {
      out.go(i % 2 == 0 ? 0U : 2U, width);
      out.go(1, 2);
    }
    if (teeth % 2 == 1) out.go(2, width);  // back to column 0
    for (std::uint64_t i = 0; i < teeth; ++i) {
      out.go(i % 2 == 0 ? 3U : 1U, width);
      out.go(0, 2);
    }
  } else if (shape == "straight") {
    // Half the moves along x, then half along y, no overlap.
    for (std::uint64_t i = 0; i < moves; ++i) {
      out.go(i < moves / 2 ? 0U : 1U, static_cast<std::uint32_t>(1 + random() % 1000));
    }
  } else if (shape == "wide") {
    // A turn before every move; distances up to 2^32 - 1 while x or y
    // grows and up to half that while it falls, so that the walk drifts
    // over more than 2^47 cells each way at capacity: keys too wide to share a word with an
    // index.
    unsigned heading = 0;
    for (std::uint64_t i = 0; i < moves; ++i) {
      heading = (heading + (random() % 2 == 0 ? 1U : 3U)) & 3U;
      const std::uint64_t reach = heading < 2 ? 0xFFFF'FFFFU : 0x7FFF'FFFFU;
      out.go(heading, static_cast<std::uint32_t>(random() % (reach + 1)));
    }
  } else if (shape == "two_lines") {
    // Every horizontal move on row 0 or row 2^32 - 1, in either direction
    // and up to 2^32 - 1 cells: two lines of 150,000 runs each, with rows
    // and columns too wide to share one sort key.
    for (std::uint64_t i = 0; i < moves; ++i) {
      if (i % 2 == 0) {
        out.go(random() % 2 == 0 ? 0U : 2U, static_cast<std::uint32_t>(random()));
      } else {
        out.go(i % 4 == 1 ? 1U : 3U, 0xFFFF'FFFFU);
      }
    }
  } else if (shape == "u_turns") {
    // Moves in pairs of one orientation, turned about between them: no
    // move of the other orientation lies between the two. Distances up
    // to 10^9.
    unsigned heading = 0;
    for (std::uint64_t i = 0; i < moves; ++i) {
      heading = (heading + (i % 2 == 1 ? 2U : (random() % 2 == 0 ? 1U : 3U))) & 3U;
      out.go(heading, static_cast<std::uint32_t>(random() % 1'000'000'001));
    }
  } else if (shape == "column") {
    // One-cell vertical runs at random among 300,000 columns, each reached
    // by a horizontal run from the last, then one long climb that makes the
    // walk 200 times as tall as wide: a picture to scale holds every run in
    // one or two columns of dots, with the horizontal runs' ends at random
    // among the vertical runs.
    std::uint32_t x = 0;
    for (std::uint64_t i = 0; i + 1 < moves / 2; ++i) {
      const auto next = static_cast<std::uint32_t>(random() % 300'000);
      out.go(next >= x ? 0U : 2U, next >= x ? next - x : x - next);
      out.go(1, 1);
      x = next;
    }
    out.go(1, 60'000'000);
  } else if (shape == "lattice") {
    // Rows of 2^32 - 1 cells on consecutive lines, then min(100, moves / 4)
    // columns spread across them, each crossing every row: about moves / 2
    // x 100 crossings in a strip that a picture to scale shows as one dot
    // row.
    const std::uint64_t columns = std::min<std::uint64_t>(100, moves / 4);
    const std::uint64_t rows = (moves - 2 * columns) / 2;
    constexpr std::uint32_t width = 0xFFFF'FFFFU;
    for (std::uint64_t i = 0; i < rows; ++i) {
      out.go(i % 2 == 0 ? 0U : 2U, width);
      out.go(1, 1);
    }
    if (rows % 2 == 1) out.go(2, width);  // back to column 0
    for (std::uint64_t j = 0; j < columns; ++j) {
      out.go(j % 2 == 0 ? 3U : 1U, static_cast<std::uint32_t>(rows + 1));
      out.go(0, static_cast<std::uint32_t>(width / std::max<std::uint64_t>(columns, 1)));
    }
  } else if (shape == "turns") {
    for (std::uint64_t i = 0; i < moves; ++i) out.turn(random() % 2 == 0 ? 'K' : 'L');
  } else {
    return {};
  }
  return out.text();
}

}  // namespace zufra
