// The parts zufra-draw builds its pictures from, each against a plain
// version: dot counts against every cell of the walk mapped to its dot, the
// path's outline against every cell it passes, round ticks and numbers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "draw/detail/dot_grid.hpp"
#include "draw/detail/path_outline.hpp"
#include "draw/detail/shades.hpp"
#include "draw/detail/text_width.hpp"
#include "draw/detail/ticks.hpp"
#include "fixtures.hpp"
#include "walk_oracle.hpp"

namespace zufra {
namespace {

using testing::CellSet;
using testing::Command;

RunStores stores;

// A walk of `moves` moves of 0 to `longest` cells, each after a turn or two.
std::vector<Command> random_walk(std::mt19937_64& random, std::size_t moves,
                                 std::uint32_t longest) {
  std::vector<Command> walk;
  for (std::size_t i = 0; i < moves; ++i) {
    if (random() % 4 != 0) walk.push_back({random() % 2 == 0 ? 'K' : 'L'});
    walk.push_back({'T', static_cast<std::uint32_t>(random() % (longest + 1))});
  }
  return walk;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

struct NaiveDots {
  std::map<std::int64_t, CellCount> entered;  // by frame index
  std::map<std::int64_t, CellCount> crossings;
};

// Every entered cell, one by one, into its dot.
NaiveDots naive_dots(const DotFrame& frame, const CellSet& horizontal, const CellSet& vertical) {
  NaiveDots dots;
  const auto dot = [&](std::pair<std::int64_t, std::int64_t> cell) {
    return frame.index(floor_div(cell.first - frame.x_low, frame.per_dot),
                       floor_div(cell.second - frame.y_low, frame.per_dot));
  };
  for (const auto& cell : horizontal) ++dots.entered[dot(cell)];
  for (const auto& cell : vertical) {
    if (horizontal.count(cell) != 0) {
      ++dots.crossings[dot(cell)];
    } else {
      ++dots.entered[dot(cell)];
    }
  }
  return dots;
}

void expect_counts(const DotFrame& frame, const DotCounts& counts, const NaiveDots& naive) {
  ASSERT_EQ(counts.entered.size(), static_cast<std::size_t>(frame.dots()));
  for (std::int64_t i = 0; i < frame.dots(); ++i) {
    const auto at = static_cast<std::size_t>(i);
    const auto entered = naive.entered.find(i);
    const auto crossings = naive.crossings.find(i);
    ASSERT_EQ(counts.entered[at], entered == naive.entered.end() ? 0 : entered->second)
        << "dot " << i % frame.columns << ", " << i / frame.columns;
    ASSERT_EQ(counts.crossings[at], crossings == naive.crossings.end() ? 0 : crossings->second)
        << "dot " << i % frame.columns << ", " << i / frame.columns;
  }
}

// The box of the cells entered, the start and `extra`.
CellBox box_of(const CellSet& a, const CellSet& b) {
  CellBox box;
  for (const CellSet* set : {&a, &b}) {
    for (const auto& [x, y] : *set) {
      box.x_low = std::min(box.x_low, x);
      box.x_high = std::max(box.x_high, x);
      box.y_low = std::min(box.y_low, y);
      box.y_high = std::max(box.y_high, y);
    }
  }
  return box;
}

// Walks from a few moves to tens of thousands of runs per store, in frames
// from one cell a dot to the whole walk in two; and frames of 3 cells a dot
// not aligned to the cells' origin.
TEST(DotGrid, CountsEveryDotAsItsCellsOneByOne) {
  std::mt19937_64 random(2612);
  const struct {
    std::size_t walks;
    std::size_t moves;
    std::uint32_t longest;
  } sizes[] = {{300, 12, 6}, {60, 400, 30}, {4, 60'000, 12}};
  for (const auto& size : sizes) {
    for (std::size_t w = 0; w < size.walks; ++w) {
      const std::vector<Command> walk = random_walk(random, size.moves, size.longest);
      SCOPED_TRACE(size.moves <= 12 ? testing::to_text(walk, true) : std::to_string(size.moves));
      testing::count_text(stores, testing::to_text(walk, true));
      const auto [horizontal, vertical] = testing::cells_by_orientation(walk);
      const CellBox box = box_of(horizontal, vertical);
      for (const std::int64_t side : {2, 3, 7, 50, 200}) {
        const DotFrame frame = frame_for(box.x_low, box.x_high, box.y_low, box.y_high, side);
        expect_counts(frame,
                      count_dots(frame, stores.horizontal.runs(), stores.vertical.runs(),
                                 testing::count_memory),
                      naive_dots(frame, horizontal, vertical));
        if (::testing::Test::HasFatalFailure()) return;
      }
      const DotFrame odd{box.x_low - 1, box.y_low - 2, 3, (box.x_high - box.x_low + 2) / 3 + 1,
                         (box.y_high - box.y_low + 3) / 3 + 1};
      expect_counts(
          odd,
          count_dots(odd, stores.horizontal.runs(), stores.vertical.runs(), testing::count_memory),
          naive_dots(odd, horizontal, vertical));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// The frame holds the box in at most max_side dots each way, its dots being
// a round number of cells, edges on multiples of it, and no smaller round
// number would do.
TEST(DotGrid, FrameIsTheFinestThatFits) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    const std::int64_t reach = std::int64_t{1} << (random() % 52);
    const auto draw = [&] {
      return static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(2 * reach)) - reach;
    };
    std::int64_t a = draw();
    std::int64_t b = draw();
    std::int64_t c = draw();
    std::int64_t d = draw();
    if (a > b) std::swap(a, b);
    if (c > d) std::swap(c, d);
    const std::int64_t side = 2 + static_cast<std::int64_t>(random() % 300);
    const DotFrame f = frame_for(a, b, c, d, side);
    ASSERT_EQ(nice_ceil(f.per_dot), f.per_dot);
    ASSERT_EQ(f.x_low % f.per_dot, 0);
    ASSERT_EQ(f.y_low % f.per_dot, 0);
    ASSERT_LE(f.x_low, a);
    ASSERT_LE(f.y_low, c);
    ASSERT_GE(f.x_of(f.columns) - 1, b);
    ASSERT_GE(f.y_of(f.rows) - 1, d);
    ASSERT_LT(f.x_of(f.columns - 1), b + 1);  // no empty column at the end
    ASSERT_LE(f.columns, side);
    ASSERT_LE(f.rows, side);
    if (f.per_dot > 1) {
      // The next smaller round number needs more dots on some axis.
      std::int64_t smaller = 1;
      while (nice_ceil(smaller + 1) < f.per_dot) smaller = nice_ceil(smaller + 1);
      const auto dots_needed = [&](std::int64_t low, std::int64_t high) {
        return floor_div(high, smaller) - floor_div(low, smaller) + 1;
      };
      ASSERT_TRUE(dots_needed(a, b) > side || dots_needed(c, d) > side)
          << a << " " << b << " " << c << " " << d << " " << side << " " << f.per_dot;
    }
  }
}

// Every cell the path passes (the start of each piece included), mapped to
// its square, against the squares the outline's segments pass.
TEST(PathOutline, PassesExactlyTheSquaresOfThePath) {
  std::mt19937_64 random(99);
  for (int round = 0; round < 400; ++round) {
    const std::vector<Command> walk =
        random_walk(random, static_cast<std::size_t>(1 + random() % 60), 9);
    std::vector<Move> moves;
    testing::follow_walk(walk, [&](std::int64_t x, std::int64_t y, int heading, std::uint32_t d) {
      moves.push_back({x, y, static_cast<unsigned>(heading), d});
    });
    const CellBox box{
        -static_cast<std::int64_t>(random() % 20), static_cast<std::int64_t>(random() % 20),
        -static_cast<std::int64_t>(random() % 20), static_cast<std::int64_t>(random() % 20)};
    const std::int64_t per = 1 + static_cast<std::int64_t>(random() % 4);
    const std::int64_t x_low = box.x_low - static_cast<std::int64_t>(random() % 3);
    const std::int64_t y_low = box.y_low - static_cast<std::int64_t>(random() % 3);
    std::set<std::pair<std::int64_t, std::int64_t>> expected;
    const auto take = [&](std::int64_t x, std::int64_t y) {
      if (x >= box.x_low && x <= box.x_high && y >= box.y_low && y <= box.y_high) {
        expected.emplace((x - x_low) / per, (y - y_low) / per);
      }
    };
    for (const Move& m : moves) {
      for (std::uint32_t i = 0; i <= m.distance; ++i) {
        take(m.x + testing::step_x[m.heading] * i, m.y + testing::step_y[m.heading] * i);
      }
    }
    if (moves.empty()) take(0, 0);
    const PathOutline outline = outline_path(moves, box, per, x_low, y_low, 100000);
    ASSERT_TRUE(outline.complete);
    std::set<std::pair<std::int64_t, std::int64_t>> drawn;
    std::size_t vertices = 0;
    for (const auto& piece : outline.pieces) {
      vertices += piece.size();
      for (std::size_t i = 0; i < piece.size(); ++i) {
        drawn.emplace(piece[i].column, piece[i].row);
        if (i == 0) continue;
        const GridPoint a = piece[i - 1];
        const GridPoint b = piece[i];
        ASSERT_TRUE(a.column == b.column || a.row == b.row) << "not along an axis";
        for (GridPoint p = a; !(p == b);) {
          p.column += (b.column > p.column) - (b.column < p.column);
          p.row += (b.row > p.row) - (b.row < p.row);
          drawn.emplace(p.column, p.row);
        }
      }
    }
    EXPECT_EQ(vertices, outline.vertices);
    EXPECT_EQ(drawn, expected) << testing::to_text(walk, true);
  }
}

// However many moves, the outline of a path that stays in few squares is
// small, and a budget is never exceeded.
TEST(PathOutline, StaysWithinItsBudget) {
  std::vector<Move> moves;
  for (int i = 0; i < 100000; ++i) moves.push_back({0, 0, 0, 0});
  PathOutline outline = outline_path(moves, {0, 0, 0, 0}, 1, 0, 0, 10);
  EXPECT_TRUE(outline.complete);
  EXPECT_EQ(outline.vertices, 1U);
  moves.clear();
  for (int i = 0; i < 100000; ++i)
    moves.push_back({i % 2 == 0 ? 0 : 5, 0, i % 2 == 0 ? 0U : 2U, 5});
  outline = outline_path(moves, {0, 5, 0, 0}, 10, 0, 0, 10);  // both ends in one square
  EXPECT_TRUE(outline.complete);
  EXPECT_EQ(outline.vertices, 1U);
  outline = outline_path(moves, {0, 5, 0, 0}, 1, 0, 0, 10);
  EXPECT_FALSE(outline.complete);
  EXPECT_EQ(outline.vertices, 10U);
}

TEST(Ticks, RoundStepsAndCompactNumbers) {
  EXPECT_EQ(nice_ceil(1), 1);
  EXPECT_EQ(nice_ceil(3), 5);
  EXPECT_EQ(nice_ceil(11), 20);
  EXPECT_EQ(nice_ceil(50), 50);
  EXPECT_EQ(nice_ceil(51), 100);
  const struct {
    std::int64_t value;
    std::int64_t step;
    const char* text;
  } numbers[] = {
      {0, 1, "0"},
      {-999999, 1, "-999999"},
      {1000000, 1000000, "1e6"},
      {1300000000000000, 100000000000000, "1.3e15"},
      {1288490188500000, 100000000000000, "1.3e15"},
      {1288490188500000, 10000000000000, "1.29e15"},
      {-535312280339, 1, "-5.35312280339e11"},
      {-535312280339, 100000000000, "-5e11"},
      {9960000000, 100000000, "1e10"},
      {2500000, 500000, "2.5e6"},
  };
  for (const auto& n : numbers) EXPECT_EQ(compact_number(n.value, n.step), n.text) << n.value;
  // Where an axis's labels are mantissas and powers of ten, its zero is "0".
  EXPECT_EQ(scientific_number(0, 100000), "0");
  EXPECT_EQ(scientific_number(800000, 100000), "8e5");
  EXPECT_EQ(scientific_number(-2000000, 1000000), "-2e6");

  std::mt19937_64 random(5);
  for (int i = 0; i < 20000; ++i) {
    const std::int64_t reach = std::int64_t{1} << (random() % 53);
    std::int64_t low =
        static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(2 * reach)) - reach;
    std::int64_t high =
        static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(2 * reach)) - reach;
    if (low > high) std::swap(low, high);
    const int count = 1 + static_cast<int>(random() % 8);
    const Ticks ticks = ticks_between(low, high, count);
    ASSERT_EQ(nice_ceil(ticks.step), ticks.step);
    ASSERT_LE(ticks.values.size(), static_cast<std::size_t>(count));
    // Every multiple of the step in low .. high, both ends included.
    const std::int64_t first = low + (ticks.step - (low % ticks.step)) % ticks.step;
    ASSERT_EQ(ticks.values.size(),
              high >= first ? static_cast<std::size_t>((high - first) / ticks.step + 1) : 0U)
        << low << " " << high << " " << ticks.step;
    for (std::size_t k = 0; k < ticks.values.size(); ++k) {
      ASSERT_EQ(ticks.values[k] % ticks.step, 0);
      ASSERT_GE(ticks.values[k], low);
      ASSERT_LE(ticks.values[k], high);
      // Neighbouring ticks a step apart, and their labels different.
      if (k > 0) {
        ASSERT_EQ(ticks.values[k] - ticks.values[k - 1], ticks.step);
        ASSERT_NE(compact_number(ticks.values[k], ticks.step),
                  compact_number(ticks.values[k - 1], ticks.step));
      }
    }
  }
}

// Names as the picture shows them: control characters, bidirectional
// controls and bytes that are no character become U+FFFD, one each; a run
// of combining marks keeps two, the rest one U+FFFD; widths add up per character, an
// invalid byte as wide as the U+FFFD it becomes; a shortened name stays
// within its width, keeps both ends and cuts between characters.
TEST(TextWidth, DisplayableNamesAndTheirWidths) {
  const std::string fffd = "\xEF\xBF\xBD";
  const auto repeated = [](const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
  };
  const struct {
    std::string bytes;
    std::string shown;
  } names[] = {
      {"caf\xc3\xa9.dat", "caf\xc3\xa9.dat"},
      {"a\nb\tc\x7f", "a" + fffd + "b" + fffd + "c" + fffd},
      {"\xc2\x85x", fffd + "x"},             // C1 control
      {"\x80\x80\xff", fffd + fffd + fffd},  // lone continuation bytes, 0xFF
      {"\xe2\x82", fffd + fffd},             // a cut character
      {"\xef\xbf\xbe", fffd},                // U+FFFE
      {"\u202Etad.a", fffd + "tad.a"},       // right-to-left override
      {"a\u200Eb\u200Fc\u202Ad\u202Be\u202Cf\u202Dg",
       "a" + fffd + "b" + fffd + "c" + fffd + "d" + fffd + "e" + fffd + "f" + fffd + "g"},
      {"\u2066x\u2067y\u2068z\u2069", fffd + "x" + fffd + "y" + fffd + "z" + fffd},  // isolates
      {"\u061Cx", fffd + "x"},                       // the Arabic letter mark
      {"\u200D\u2010\u2065", "\u200D\u2010\u2065"},  // neighbours of the controls
      {"a\u0301\u0302", "a\u0301\u0302"},
      {"a" + repeated("\u0301", 120) + "b\u20D0\u1AB0\u1DC0\uFE20",
       "a\u0301\u0301" + fffd + "b\u20D0\u1AB0" + fffd},
  };
  for (const auto& n : names) {
    EXPECT_EQ(displayable(n.bytes), n.shown) << n.bytes;
    EXPECT_DOUBLE_EQ(text_width(displayable(n.bytes), 11), text_width(n.shown, 11)) << n.bytes;
  }
  EXPECT_DOUBLE_EQ(text_width("\x80\xe2\x82", 11), text_width(fffd + fffd + fffd, 11));
  EXPECT_DOUBLE_EQ(text_width("WM", 10), text_width("W", 10) + text_width("M", 10));
  EXPECT_GT(text_width("W", 10), text_width("i", 10));

  std::mt19937_64 random(33);
  for (int round = 0; round < 2000; ++round) {
    std::string name;
    const auto length = static_cast<std::size_t>(random() % 80);
    for (std::size_t i = 0; i < length; ++i) {
      const char* pieces[] = {"W", "i", "M", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "a"};
      name += pieces[random() % std::size(pieces)];
    }
    const double limit = 30 + static_cast<double>(random() % 300);
    const std::string shown = shortened_to_width(name, 11, limit);
    if (text_width(name, 11) <= limit) {
      EXPECT_EQ(shown, name);
      continue;
    }
    EXPECT_LE(text_width(shown, 11), limit) << name;
    EXPECT_EQ(displayable(shown), shown) << "cut inside a character: " << name;
    const std::size_t ellipsis = shown.find("\u2026");
    ASSERT_NE(ellipsis, std::string::npos);
    EXPECT_TRUE(name.starts_with(shown.substr(0, ellipsis)));
    EXPECT_TRUE(name.ends_with(shown.substr(ellipsis + 3)));
  }
}

// The advances of a TrueType font's characters, in em, read from its
// tables as a renderer reads them: cmap's Unicode subtable of the Basic
// Multilingual Plane (format 4) maps a character to its glyph, hmtx gives
// the glyph's advance in units of head's unitsPerEm.
std::map<char32_t, double> font_advances(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<char32_t, double> advances;
  if (font.size() < 12) return advances;
  const auto u16 = [&](std::size_t at) -> std::uint32_t {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(font.at(at))) << 8U |
           static_cast<unsigned char>(font.at(at + 1));
  };
  const auto u32 = [&](std::size_t at) -> std::size_t { return u16(at) << 16U | u16(at + 2); };
  std::map<std::string, std::size_t> tables;
  for (std::size_t i = 0; i < u16(4); ++i) tables[font.substr(12 + 16 * i, 4)] = u32(20 + 16 * i);
  const double units = u16(tables.at("head") + 18);
  const std::size_t metrics = u16(tables.at("hhea") + 34);
  const auto advance = [&](std::size_t glyph) {
    return u16(tables.at("hmtx") + 4 * std::min(glyph, metrics - 1)) / units;
  };
  const std::size_t cmap = tables.at("cmap");
  for (std::size_t i = 0; i < u16(cmap + 2); ++i) {
    const std::size_t record = cmap + 4 + 8 * i;
    const std::size_t sub = cmap + u32(record + 4);
    if (u16(record) != 3 || u16(record + 2) != 1 || u16(sub) != 4) continue;
    const std::size_t segments = u16(sub + 6) / 2;
    const std::size_t ends = sub + 14;
    const std::size_t starts = ends + 2 * segments + 2;
    const std::size_t deltas = starts + 2 * segments;
    const std::size_t range_offsets = deltas + 2 * segments;
    for (std::size_t k = 0; k < segments; ++k) {
      const std::uint32_t delta = u16(deltas + 2 * k);
      const std::size_t range_offset = range_offsets + 2 * k;
      for (std::uint32_t c = u16(starts + 2 * k); c <= u16(ends + 2 * k) && c != 0xFFFF; ++c) {
        std::uint32_t glyph = c;
        if (u16(range_offset) != 0) {
          glyph = u16(range_offset + u16(range_offset) + 2 * (c - u16(starts + 2 * k)));
          if (glyph == 0) continue;
        }
        glyph = (glyph + delta) & 0xFFFFU;
        if (glyph != 0) advances[c] = advance(glyph);
      }
    }
  }
  return advances;
}

// `c` in UTF-8.
std::string utf8(char32_t c) {
  std::string bytes;
  const auto byte = [&](std::uint32_t b) { bytes += static_cast<char>(b); };
  const auto value = static_cast<std::uint32_t>(c);
  if (value < 0x80) {
    byte(value);
  } else if (value < 0x800) {
    byte(0xC0U | value >> 6U);
    byte(0x80U | (value & 0x3FU));
  } else {
    byte(0xE0U | value >> 12U);
    byte(0x80U | (value >> 6U & 0x3FU));
    byte(0x80U | (value & 0x3FU));
  }
  return bytes;
}

// The width table bounds the text as the faces that renderers pick for
// sans-serif draw it: every character either face has is measured at least
// as wide as its advance in DejaVu Sans and in Liberation Sans, so that a
// text's box from text_width holds it; printable ASCII no wider than the
// wider of the two, rounded up to the thousandth of an em.
TEST(TextWidth, BoundsTheAdvancesOfTheCommonFaces) {
  const std::string faces[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",                  // fonts-dejavu-core
      "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",  // fonts-liberation
  };
  for (const std::string& face : faces) {
    if (!std::filesystem::exists(face)) {
      GTEST_SKIP() << face << " is not installed (fonts-dejavu-core, fonts-liberation)";
    }
  }
  std::map<char32_t, double> widest;
  for (const std::string& face : faces) {
    const std::map<char32_t, double> advances = font_advances(face);
    ASSERT_GT(advances.size(), 200U) << face << " is missing or unread";
    for (const auto& [c, advance] : advances) widest[c] = std::max(widest[c], advance);
  }
  std::size_t wider_than_most = 0;
  for (const auto& [c, advance] : widest) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xE000)) continue;
    const std::string text = utf8(c);
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    EXPECT_GE(text_width(text, 1000), advance * 1000 - 1e-6);
    if (c < 0x7F) {
      EXPECT_LT(text_width(text, 1000), advance * 1000 + 1);
    }
    wider_than_most += advance > 1.1 ? 1 : 0;
  }
  EXPECT_GT(wider_than_most, 50U) << "the faces' widest characters among them";
  EXPECT_GE(text_width("\u2031\u2031", 10), 2 * 1.735 * 10);  // the widest, of both faces
}

// The classes of a dot's shade and mark by their documented rule: decades
// of lines of the dot's side, every cell entered apart, and decades of
// share; exact at the bounds, also where the cells of a dot pass 2^64.
TEST(Shades, ClassesByTheirBounds) {
  std::mt19937_64 random(8);
  for (int round = 0; round < 100000; ++round) {
    const std::uint64_t per_dot = 1 + random() % (std::uint64_t{1} << (random() % 16));
    const std::uint64_t width = 1 + random() % per_dot;
    const std::uint64_t height = random() % 2 == 0 ? per_dot : 1 + random() % per_dot;
    const std::uint64_t cells = width * height;
    // Entered cells near every bound as often as anywhere else.
    const std::uint64_t bounds[] = {cells,
                                    per_dot * 100,
                                    per_dot * 10,
                                    per_dot,
                                    per_dot / 10,
                                    (per_dot + 9) / 10,
                                    cells >> (random() % 33)};
    const std::uint64_t entered = std::min(
        cells, std::max<std::uint64_t>(1, bounds[random() % std::size(bounds)] + random() % 3 - 1));
    std::size_t expected = 0;  // by the bounds, in exact integers
    if (entered == cells) {
      expected = 5;
    } else if (entered >= per_dot * 100) {
      expected = 4;
    } else if (entered >= per_dot * 10) {
      expected = 3;
    } else if (entered >= per_dot) {
      expected = 2;
    } else if (entered * 10 >= per_dot) {
      expected = 1;
    }
    ASSERT_EQ(shade_class(entered, per_dot, width, height), expected)
        << entered << " of " << width << " x " << height << " in dots of " << per_dot;
    const std::uint64_t crossings = 1 + random() % entered;
    std::size_t mark = 0;
    if (crossings == entered) {
      mark = 3;
    } else if (crossings * 10 >= entered) {
      mark = 2;
    } else if (crossings * 100 >= entered) {
      mark = 1;
    }
    ASSERT_EQ(mark_class(crossings, entered), mark) << crossings << " of " << entered;
  }
  // Dots of 5e9 x 5e9 cells: 2.5e19 cells, past 2^64.
  const std::uint64_t side = 5'000'000'000;
  EXPECT_EQ(shade_class(500'000'000'000, side, side, side), 4U);
  EXPECT_EQ(shade_class(499'999'999'999, side, side, side), 3U);
  EXPECT_EQ(shade_class(5'000'000'000, side, side, side), 2U);
  EXPECT_EQ(shade_class(500'000'000, side, side, side), 1U);
  EXPECT_EQ(shade_class(499'999'999, side, side, side), 0U);
  EXPECT_EQ(shade_class(side, side, 1, side), 5U);  // a region's edge column, all entered
  EXPECT_EQ(shade_class(side - 1, side, 1, side), 1U);
  EXPECT_EQ(shade_class(1, 1, 1, 1), 5U);
  // A larger dot's sides are each at most 2^62 / 200.
  const std::uint64_t widest = (std::uint64_t{1} << 62) / 200;
  EXPECT_EQ(shade_class((widest + 9) / 10, widest, widest, widest), 1U);
  EXPECT_EQ(shade_class(widest / 10, widest, widest, widest), 0U);
  EXPECT_EQ(shade_class(widest * 100, widest, widest, widest), 4U);
  // Every cell entered, where the cells come near 2^64 or pass it: each
  // word of the product and its carries counts.
  for (int round = 0; round < 100000; ++round) {
    const std::uint64_t w = (std::uint64_t{1} << 31) + random() % (std::uint64_t{3} << 31);
    const std::uint64_t h = (std::uint64_t{1} << 31) + random() % (std::uint64_t{3} << 31);
    std::uint64_t cells = 0;
    const std::uint64_t per_dot = std::max(w, h);
    if (__builtin_mul_overflow(w, h, &cells)) {
      ASSERT_EQ(shade_class(~std::uint64_t{0}, per_dot, w, h), 4U) << w << " x " << h;
    } else {
      ASSERT_EQ(shade_class(cells, per_dot, w, h), 5U) << w << " x " << h;
      ASSERT_EQ(shade_class(cells - 1, per_dot, w, h), 4U) << w << " x " << h;
    }
  }
}

}  // namespace
// The marks' sides at every dot size a picture uses: as designed where that
// shows, each at least the least visible, classes told apart a step apart,
// growing with the class, the whole dot for the last class alone.
TEST(Shades, MarksToldApartAtEveryDotSize) {
  for (int dot_px = 2; dot_px <= 40; ++dot_px) {
    SCOPED_TRACE(dot_px);
    const std::array<int, mark_classes> sides = mark_sides_at(dot_px);
    const auto px = [&](std::size_t k) { return sides[k] * dot_px / 100.0; };
    EXPECT_EQ(sides.back(), 100);
    EXPECT_GE(px(0), std::min<double>(min_mark_px, dot_px) - 1e-9);
    // Each outline about half a pixel, within the dot; none on the whole dot.
    const std::array<int, mark_classes> outlines = mark_outlines_at(dot_px, sides);
    for (std::size_t k = 0; k < mark_classes; ++k) {
      if (sides[k] == 100) {
        EXPECT_EQ(outlines[k], 0) << k;
        continue;
      }
      EXPECT_LE(outlines[k] * 2 + sides[k], 100) << k;
      EXPECT_GE(outlines[k] * dot_px / 100.0, 0.3) << k;
      EXPECT_LE(outlines[k] * dot_px / 100.0, 0.7) << k;
    }
    if (sides.front() == 100) {  // no room for two sizes
      EXPECT_LT(dot_px - min_mark_px, mark_step_px);
      continue;
    }
    for (std::size_t k = 0; k < mark_classes; ++k) {
      const bool merged = k > 0 && sides[k] == sides[k - 1];
      if (!merged) {
        EXPECT_GE(sides[k], mark_sides[k]);
      }
      if (k + 1 < mark_classes) {
        EXPECT_LT(sides[k], 100) << "a class drawn as the whole dot";
      }
      if (k == 0 || merged) continue;
      EXPECT_GE(px(k) - px(k - 1), mark_step_px - 1e-9)
          << k << ": " << px(k - 1) << " and " << px(k);
    }
  }
  // Where there is room, every class as designed.
  EXPECT_EQ(mark_sides_at(20), mark_sides);
  EXPECT_GE(min_mark_px, 3);
  EXPECT_EQ(mark_label(0, 2), "below 100%");
  EXPECT_EQ(mark_label(1, 2), "1% to 100%");
  EXPECT_EQ(mark_label(2, 2), mark_labels[2]);
}

}  // namespace zufra
