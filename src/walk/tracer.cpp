#include "walk/tracer.hpp"

#include <algorithm>
#include <cstdint>

#include "walk/detail/block_reader.hpp"
#include "walk/detail/byte_reader.hpp"
#include "walk/detail/line_reader.hpp"
#include "walk/detail/scanner.hpp"
#include "walk/detail/walker.hpp"

// The dispatcher: which reader reads which commands. The readers are one a
// file in walk/detail/: the line path (line_reader.hpp), the block reader
// (block_reader.hpp) and the byte loop (byte_reader.hpp). Each takes the
// state the last one handed on, reads what it can and hands the state on;
// the vector readers take nothing the byte loop would read otherwise or
// fault on, so that a file reads alike whichever reader takes each command.
//
// The readers are static, of this file alone, so that GCC shapes each for
// its one caller here; of external linkage, turns one a line ended by CR LF
// ran 1.02x to 1.04x slower, whole process.

namespace zufra {
namespace {

alignas(detail::scan_alignment) constinit detail::ScanBuffer scan_buffer{};

// `Vector`: whether commands go first to the vector readers, the byte loop
// reading what they leave; else the byte loop reads all.
template <class Observer, bool Vector>
std::optional<TraceError> trace_walk(ByteSource& source, RunStores& stores, Observer observer) {
  detail::Scanner in(source, scan_buffer);
  std::uint32_t count = 0;
  if (auto e = detail::read_number(in, count, Expected::count, 0, 0)) return e;
  stores.expect(count);
  detail::ReaderState state{.at = in.cursor(), .k = 1, .walker = {}};
  const std::uint64_t end = std::uint64_t{count} + 1;  // the command number past the last
#if ZUFRA_VECTOR_READERS
  if constexpr (Vector) {
    // Commands one a line go to the line path, what follows in other
    // layouts to the block reader, what both leave to the byte loop for
    // `retry` commands (a command in another form, one across the chunk's
    // end, a fault). A try that took nothing waits twice as long as the one
    // before, up to 4,096 commands, so that a file that neither takes pays
    // next to nothing for them; one that took commands resets the wait. A
    // stop on the first line of Windows tries the line path again at once,
    // with the check for a carriage return, which stays on for good.
    constexpr std::uint64_t min_retry = 16;
    constexpr std::uint64_t max_retry = 4096;
    std::uint64_t retry = min_retry;
    bool windows_lines = false;
    while (state.k < end) {
      for (;;) {
        const std::uint64_t tried_from = state.k;
        if (windows_lines) {
          detail::read_lines<Observer, true>(state, in.data_end(), count, stores, observer);
        } else {
          detail::read_lines<Observer, false>(state, in.data_end(), count, stores, observer);
        }
        const bool first_windows_stop =
            !windows_lines && state.k < end && detail::ends_with_cr_lf(state.at.at);
        if (!first_windows_stop && state.k < end) {
          detail::read_blocks<Observer>(state, in.data_end(), count, stores, observer);
        }
        retry = state.k == tried_from ? std::min(2 * retry, max_retry) : min_retry;
        if (!first_windows_stop) break;
        windows_lines = true;
      }
      if (state.k == end) break;
      const std::uint64_t until = std::min(state.k + retry, end);
      if (auto e = detail::read_bytes(in, state, until, count, stores, observer)) return e;
    }
    return std::nullopt;
  }
#endif
  return detail::read_bytes(in, state, end, count, stores, observer);
}

}  // namespace

std::optional<TraceError> trace(ByteSource& source, RunStores& stores) {
  return trace_walk<detail::NoObserver, true>(source, stores, detail::NoObserver{});
}

std::optional<TraceError> trace(ByteSource& source, RunStores& stores, WalkObserver& observer) {
  return trace_walk<detail::Forward, true>(source, stores, detail::Forward{observer});
}

namespace detail {
std::optional<TraceError> trace_bytewise(ByteSource& source, RunStores& stores) {
  return trace_walk<NoObserver, false>(source, stores, NoObserver{});
}
}  // namespace detail

}  // namespace zufra
