#pragma once
// What can be wrong with a command file, as a value: where it happened and
// what the reader expected there. files/messages.cpp turns it into words.

#include <cstdint>
#include <optional>

#include "runs/run.hpp"

namespace zufra {

// A byte's place in the command file; both 1-based, the column in bytes.
struct Position {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
  friend bool operator==(const Position&, const Position&) = default;
};

enum class TraceErrorKind : std::uint8_t {
  bad_number,        // no unsigned decimal where one belongs: a '-', a letter, '+' without digits
  number_too_large,  // an unsigned decimal above 4294967295
  bad_command,       // a command letter other than T, K or L: the "FAIL" failure
  unexpected_end,    // the input ended before the announced commands were complete
  store_full,        // a move past the capacity of its orientation's store
  read_failed,       // the byte source reported an error
};

// What the reader was looking for when it failed.
enum class Expected : std::uint8_t { count, command, distance };

struct TraceError {
  TraceErrorKind kind = TraceErrorKind::bad_number;
  Expected expected = Expected::count;
  // The offending byte's position; for number_too_large the number's first
  // byte; for store_full the move's T. None at the end of input, where no
  // byte is, and for read_failed.
  std::optional<Position> where;
  std::uint64_t command = 0;    // 1-based command being read; 0 while reading the count
  std::uint32_t announced = 0;  // the count, once read
  unsigned char byte = 0;       // the byte at `where` (bad_number, bad_command)
  Orientation orientation = Orientation::horizontal;  // store_full
  int system_error = 0;                               // errno (read_failed)

  // Commands read completely before the failure.
  std::uint64_t commands_read() const { return command == 0 ? 0 : command - 1; }
};

}  // namespace zufra
