#pragma once
// Follows the walker through a command file and records every straight move
// as a run.

#include <cstdint>
#include <optional>

#include "runs/run_store.hpp"
#include "walk/byte_source.hpp"
#include "walk/trace_error.hpp"

namespace zufra {

// Reads the count and that many commands from `source` in one streaming pass
// and appends one run per "T" move to `stores`, which it does not clear but
// tells how many commands to expect. The walker starts on (0, 0) with
// heading 0 (growing x); "K" turns towards growing y, "L" the other way. A
// run covers the cells a move enters, never the one it starts from; "T 0"
// appends an empty run. Nothing after the last announced command is
// interpreted.
//
// Returns the first fault of the file, or nothing on success. On a fault the
// stores hold the runs appended so far, which callers must not use. Reads
// through a static buffer, so it is not reentrant.
[[nodiscard]] std::optional<TraceError> trace(ByteSource& source, RunStores& stores);

// What a walk does besides its runs, for tools that show it. Called in walk
// order as each command is read, so a trace that fails has called it for
// the commands before the fault.
class WalkObserver {
 public:
  virtual ~WalkObserver() = default;
  // A move of `distance` cells in `heading` (0 growing x, 1 growing y,
  // 2 falling x, 3 falling y) starting on (x, y).
  virtual void move(Coordinate x, Coordinate y, unsigned heading, std::uint32_t distance) = 0;
  // A turn, and the heading it leaves.
  virtual void turn(unsigned heading) = 0;
};

// trace(), also telling `observer` each move and turn.
[[nodiscard]] std::optional<TraceError> trace(ByteSource& source, RunStores& stores,
                                              WalkObserver& observer);

namespace detail {
// trace() with every command read by the byte loop, as trace() reads those
// the vector readers leave (faults, commands across a chunk's end), and all
// of them on processors without SSE2; the same contract. For the tests
// and the fuzz target.
[[nodiscard]] std::optional<TraceError> trace_bytewise(ByteSource& source, RunStores& stores);
}  // namespace detail

}  // namespace zufra
