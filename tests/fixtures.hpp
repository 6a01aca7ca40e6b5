#pragma once
// What several test files build their inputs with.

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "count/count.hpp"
#include "walk/tracer.hpp"

namespace zufra::testing {

// The working memory the tests count in.
inline constinit CountMemory count_memory{};

// Traces `text` into `stores`, cleared first, handed out `chunk` bytes at a
// time.
inline std::optional<TraceError> trace_text(RunStores& stores, std::string_view text,
                                            std::size_t chunk = std::size_t{1} << 16) {
  stores.clear();
  MemorySource source(text, chunk);
  return trace(source, stores);
}

// The count of a well-formed command file; a trace fault fails the test.
inline CellCount count_text(RunStores& stores, std::string_view text,
                            std::size_t chunk = std::size_t{1} << 16) {
  const auto error = trace_text(stores, text, chunk);
  EXPECT_FALSE(error.has_value()) << "kind " << static_cast<int>(error->kind);
  return count_walk(stores, count_memory).cells;
}

// A command file, one command a line: `horizontal` moves "T 1" along x, a
// "K", then `vertical` moves "T 1" along y and a "K". Move k of the
// horizontal ones is on line k + 1, move k of the vertical ones on line
// horizontal + 2 + k.
inline std::string straight_moves(std::size_t horizontal, std::size_t vertical) {
  std::string text = std::to_string(horizontal + vertical + 2) + "\n";
  text.reserve(text.size() + 4 * (horizontal + vertical) + 4);
  for (std::size_t i = 0; i < horizontal; ++i) text += "T 1\n";
  text += "K\n";
  for (std::size_t i = 0; i < vertical; ++i) text += "T 1\n";
  return text + "K\n";
}

}  // namespace zufra::testing
