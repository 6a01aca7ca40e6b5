#pragma once
// The record of one straight move, in either orientation, and the order runs
// are sorted in.

#include <concepts>
#include <cstdint>

namespace zufra {

// A grid coordinate; x grows with heading 0, y with heading 1.
using Coordinate = std::int64_t;
// A number of cells; arithmetic on it wraps modulo 2^64.
using CellCount = std::uint64_t;

// Which store a run belongs to: moves along x (headings 0 and 2) or y.
enum class Orientation : std::uint8_t { horizontal, vertical };

// A move along the x axis: the cells (first_column, row) .. (last_column, row).
struct HorizontalRun {
  Coordinate row;
  Coordinate first_column;
  Coordinate last_column;
  friend bool operator==(const HorizontalRun&, const HorizontalRun&) = default;
};

// A move along the y axis: the cells (column, first_row) .. (column, last_row).
// The upper bound is stored before the lower bound.
struct VerticalRun {
  Coordinate column;
  Coordinate last_row;
  Coordinate first_row;
  friend bool operator==(const VerticalRun&, const VerticalRun&) = default;
};

// Uniform names for either kind: the line a run lies on, and its first and
// last cell along that line.
constexpr Coordinate& line_of(HorizontalRun& run) { return run.row; }
constexpr Coordinate& first_of(HorizontalRun& run) { return run.first_column; }
constexpr Coordinate& last_of(HorizontalRun& run) { return run.last_column; }
constexpr Coordinate line_of(const HorizontalRun& run) { return run.row; }
constexpr Coordinate first_of(const HorizontalRun& run) { return run.first_column; }
constexpr Coordinate last_of(const HorizontalRun& run) { return run.last_column; }

constexpr Coordinate& line_of(VerticalRun& run) { return run.column; }
constexpr Coordinate& first_of(VerticalRun& run) { return run.first_row; }
constexpr Coordinate& last_of(VerticalRun& run) { return run.last_row; }
constexpr Coordinate line_of(const VerticalRun& run) { return run.column; }
constexpr Coordinate first_of(const VerticalRun& run) { return run.first_row; }
constexpr Coordinate last_of(const VerticalRun& run) { return run.last_row; }

template <class T>
concept Run = std::same_as<T, HorizontalRun> || std::same_as<T, VerticalRun>;

// Run order: by line, then by first cell; the last cell is never consulted, so
// runs that differ only there are equivalent.
template <Run R>
constexpr bool run_precedes(const R& a, const R& b) {
  return line_of(a) < line_of(b) || (line_of(a) == line_of(b) && first_of(a) < first_of(b));
}

// Cells covered: last + 1 - first in wrapping 64-bit arithmetic; 0 for an empty
// run (first == last + 1).
template <Run R>
constexpr CellCount run_length(const R& run) {
  return static_cast<CellCount>(last_of(run)) + 1U - static_cast<CellCount>(first_of(run));
}

}  // namespace zufra
