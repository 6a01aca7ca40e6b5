// Benchmarks per phase and for the whole pipeline on generated walks.

#include <benchmark/benchmark.h>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "count/count.hpp"
#include "count/crossings.hpp"
#include "count/detail/merge.hpp"
#include "count/detail/radix_sort.hpp"
#include "count/detail/sort.hpp"
#include "draw/detail/dot_grid.hpp"
#include "shapes/walk_shapes.hpp"
#include "walk/tracer.hpp"

namespace {

using namespace zufra;

// Each store holds store_capacity runs, so this is the most the two can take together, and only
// when a walk splits evenly between horizontal and vertical.
constexpr std::uint64_t capacity_moves = 2 * store_capacity;

RunStores stores;
constinit CountMemory memory{};

// Generated command files, made once per (shape, moves, layout).
const std::string& walk_text(std::string_view shape, std::uint64_t moves,
                             WalkLayout layout = WalkLayout::lines) {
  static std::map<std::tuple<std::string, std::uint64_t, WalkLayout>, std::string> cache;
  auto& text = cache[{std::string(shape), moves, layout}];
  if (text.empty()) text = make_walk(shape, moves, 1, layout);
  return text;
}

// Leaves the runs in the order walked, neither sorted nor merged. A trace error aborts, since
// timings of a partly read walk would be meaningless.
void trace_into_stores(const std::string& text) {
  stores.clear();
  MemorySource source(text);
  if (trace(source, stores)) std::abort();
}

void set_bytes(benchmark::State& state, const std::string& text) {
  // The total over all iterations, which the library divides by the measured time. Hence the call
  // after the loop.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_parse(benchmark::State& state, std::string_view shape) {
  // Fetched before the loop, so that generating the walk is not timed.
  const std::string& text = walk_text(shape, capacity_moves);
  for (auto _ : state) trace_into_stores(text);
  set_bytes(state, text);
}

// The random walk at capacity in another layout: against parse/random, what
// the bytes that carry no command cost.
void BM_parse_layout(benchmark::State& state, WalkLayout layout) {
  const std::string& text = walk_text("random", capacity_moves, layout);
  for (auto _ : state) trace_into_stores(text);
  set_bytes(state, text);
}

// The same file through the C library's formatted reads, as "%u" and " %c".
void BM_parse_formatted(benchmark::State& state, std::string_view shape) {
  const std::string& text = walk_text(shape, capacity_moves);
  for (auto _ : state) {
    stores.clear();
    // The cast is harmless because mode "r" only reads. Reopening in each iteration starts again
    // at the first byte, and its cost is part of the measurement.
    std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    unsigned count = 0;
    if (std::fscanf(in, "%u", &count) != 1) std::abort();
    Coordinate x = 0;
    Coordinate y = 0;
    unsigned heading = 0;
    for (unsigned k = 0; k < count; ++k) {
      char letter = 0;
      // The space in the format skips white space before the letter, which %c alone would read as
      // the letter.
      if (std::fscanf(in, " %c", &letter) != 1) std::abort();
      // Headings 0 to 3 are +x, +y, -x and -y. K adds one and L adds three modulo 4, which is one
      // step back: from 0, L gives 3.
      if (letter == 'K') heading = (heading + 1) & 3U;
      if (letter == 'L') heading = (heading + 3) & 3U;
      if (letter != 'T') continue;
      unsigned d = 0;
      if (std::fscanf(in, "%u", &d) != 1) std::abort();
      const auto dd = static_cast<Coordinate>(d);
      // The d cells ahead: from the one after (x, y) on, forwards or back.
      const bool forward = heading < 2;
      if (heading % 2 == 0) {
        if (stores.horizontal.full()) std::abort();
        // Runs are stored with the lower column first whatever the heading. From x = 10 with d =
        // 3, forward gives 11 to 13 and x = 13, back gives 7 to 9 and x = 7. The starting cell is
        // left out both times.
        const Coordinate to = forward ? x + dd : x - dd;
        stores.horizontal.push(
            {.row = y, .first_column = forward ? x + 1 : to, .last_column = forward ? to : x - 1});
        x = to;
      } else {
        if (stores.vertical.full()) std::abort();
        const Coordinate to = forward ? y + dd : y - dd;
        // Designated initializers must follow the order in which the members are declared, so
        // last_row stands before first_row.
        stores.vertical.push(
            {.column = x, .last_row = forward ? to : y - 1, .first_row = forward ? y + 1 : to});
        y = to;
      }
    }
    std::fclose(in);
  }
  set_bytes(state, text);
}

// Sorting and merging one store as traced (about 300,000 runs).
template <bool plain_std_sort>
void BM_sort_merge(benchmark::State& state, std::string_view shape) {
  trace_into_stores(walk_text(shape, capacity_moves));
  const auto traced = stores.horizontal.runs();
  std::vector<HorizontalRun> original(traced.begin(), traced.end());
  std::vector<HorizontalRun> runs(original.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(original.begin(), original.end(), runs.begin());
    state.ResumeTiming();
    if constexpr (plain_std_sort) {
      std::sort(runs.begin(), runs.end(), run_precedes<HorizontalRun>);
    } else {
      sort_runs(std::span(runs), memory);
    }
    benchmark::DoNotOptimize(merge_runs(std::span(runs)).runs);
  }
  state.counters["runs"] = static_cast<double>(original.size());
}

void BM_crossings(benchmark::State& state, std::string_view shape) {
  trace_into_stores(walk_text(shape, capacity_moves));
  count_walk(stores, memory);  // leaves the stores merged
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        count_crossings(stores.horizontal.runs(), stores.vertical.runs(), memory));
  }
}

// Floors of the phases: what no way of doing a phase's job can spend less
// than, measured on the same data.
//
// Parse: the file read once, its digits and its newlines counted sixteen
// bytes at a time (SSE2; a byte loop elsewhere), as any reader must look at
// every byte.
void BM_parse_floor(benchmark::State& state, std::string_view shape) {
  const std::string& text = walk_text(shape, capacity_moves);
  for (auto _ : state) {
    std::uint64_t counted = 0;
    std::size_t i = 0;
#if defined(__x86_64__) && defined(__SSE2__)
    while (i + 16 <= text.size()) {
      // Byte counters, summed before any can pass 255.
      __m128i sums = _mm_setzero_si128();
      for (unsigned step = 0; step < 255 && i + 16 <= text.size(); ++step, i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const __m128i from_zero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
        const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(from_zero, _mm_set1_epi8(9)), from_zero);
        const __m128i newlines = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'));
        sums = _mm_sub_epi8(sums, _mm_or_si128(digits, newlines));
      }
      const __m128i halves = _mm_sad_epu8(sums, _mm_setzero_si128());
      counted += static_cast<std::uint64_t>(_mm_cvtsi128_si64(halves)) +
                 static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
    }
#endif
    for (; i < text.size(); ++i) {
      const char c = text[i];
      counted += static_cast<unsigned char>(c - '0') < 10 || c == '\n' ? 1 : 0;
    }
    benchmark::DoNotOptimize(counted);
  }
  set_bytes(state, text);
}

// Buffers for the sorts of the floors, of up to 2 * capacity pairs.
struct FloorBuffers {
  std::vector<std::uint64_t> words = std::vector<std::uint64_t>(2 * capacity_moves);
  std::vector<std::uint64_t> scratch = std::vector<std::uint64_t>(2 * capacity_moves);
  std::vector<std::uint32_t> indices = std::vector<std::uint32_t>(2 * capacity_moves);
  std::vector<std::uint32_t> index_scratch = std::vector<std::uint32_t>(2 * capacity_moves);
  detail::SortBuffers view() { return {words, scratch, indices, index_scratch}; }
};

// Sorts the n keys key(i), all in [min, max], once.
template <class Key>
void sort_keys_once(std::size_t n, Key key, FloorBuffers& buffers) {
  std::uint64_t min = ~std::uint64_t{0};
  std::uint64_t max = 0;
  for (std::size_t i = 0; i < n; ++i) {
    min = std::min(min, key(i));
    max = std::max(max, key(i));
  }
  benchmark::DoNotOptimize(detail::sort_indices(n, key, min, max, buffers.view()));
}

// Sort and merge: one radix sort of the store's lines, no runs moved; for
// a store that comes in order, the one pass that finds so.
void BM_sort_floor(benchmark::State& state, std::string_view shape) {
  trace_into_stores(walk_text(shape, capacity_moves));
  const auto runs = stores.horizontal.runs();
  const bool in_order = std::is_sorted(runs.begin(), runs.end(), run_precedes<HorizontalRun>);
  FloorBuffers buffers;
  for (auto _ : state) {
    if (in_order) {
      benchmark::DoNotOptimize(
          std::is_sorted(runs.begin(), runs.end(), run_precedes<HorizontalRun>));
      continue;
    }
    sort_keys_once(
        runs.size(), [&](std::size_t i) { return detail::order_key(runs[i].row); }, buffers);
  }
}

// Crossings: the end keys every way of preparing the sweep orders (the
// columns of both ends of every horizontal run, the rows of both ends of
// every vertical one), each sorted once; no merge, no sweep.
void BM_crossings_floor(benchmark::State& state, std::string_view shape) {
  trace_into_stores(walk_text(shape, capacity_moves));
  count_walk(stores, memory);
  const auto horizontal = stores.horizontal.runs();
  const auto vertical = stores.vertical.runs();
  FloorBuffers buffers;
  const auto sort_ends = [&](auto runs) {
    sort_keys_once(
        2 * runs.size(),
        [&](std::size_t e) {
          return detail::order_key(e % 2 == 0 ? first_of(runs[e / 2]) : last_of(runs[e / 2]));
        },
        buffers);
  };
  for (auto _ : state) {
    sort_ends(horizontal);
    sort_ends(vertical);
  }
}

// Trace, sort, merge and count, as the tool does after reading.
void run_pipeline(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    trace_into_stores(text);
    benchmark::DoNotOptimize(count_walk(stores, memory));
  }
}

void BM_pipeline(benchmark::State& state, std::string_view shape) {
  const std::string& text = walk_text(shape, capacity_moves);
  run_pipeline(state, text);
  set_bytes(state, text);
}

// The whole pipeline from 1000 moves up to capacity; the per-move time
// should grow no faster than log n.
void BM_scaling(benchmark::State& state, std::string_view shape) {
  const auto moves = static_cast<std::uint64_t>(state.range(0));
  run_pipeline(state, walk_text(shape, moves));
  state.counters["moves"] = static_cast<double>(moves);
  // Seconds a move, which the console shows with its prefix (12.3ns).
  state.counters["time_per_move"] =
      benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// zufra-draw's dot counts for a picture to scale of the merged stores, the
// phase whose cost must not grow with the crossings (the lattice has 30
// million): compare with pipeline/SHAPE.
void BM_dot_counts(benchmark::State& state, std::string_view shape) {
  trace_into_stores(walk_text(shape, capacity_moves));
  count_walk(stores, memory);
  Coordinate x_low = 0, x_high = 0, y_low = 0, y_high = 0;
  for (const HorizontalRun& h : stores.horizontal.runs()) {
    x_low = std::min(x_low, h.first_column);
    x_high = std::max(x_high, h.last_column);
    y_low = std::min(y_low, h.row);
    y_high = std::max(y_high, h.row);
  }
  for (const VerticalRun& v : stores.vertical.runs()) {
    x_low = std::min(x_low, v.column);
    x_high = std::max(x_high, v.column);
    y_low = std::min(y_low, v.first_row);
    y_high = std::max(y_high, v.last_row);
  }
  const DotFrame frame = frame_for(x_low, x_high, y_low, y_high, 200);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        count_dots(frame, stores.horizontal.runs(), stores.vertical.runs(), memory));
  }
}

void register_all() {
  for (const auto& [shape, summary] : walk_shapes) {
    if (shape == "turns") continue;  // parse/turns below: 5,000,000 turns
    const std::string name(shape);
    benchmark::RegisterBenchmark(("parse/" + name).c_str(), BM_parse, shape)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("parse_formatted/" + name).c_str(), BM_parse_formatted, shape)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("sort_merge/" + name).c_str(), BM_sort_merge<false>, shape)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("std_sort_merge/" + name).c_str(), BM_sort_merge<true>, shape)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("crossings/" + name).c_str(), BM_crossings, shape)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("pipeline/" + name).c_str(), BM_pipeline, shape)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("parse_floor/" + name).c_str(), BM_parse_floor, shape)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("sort_floor/" + name).c_str(), BM_sort_floor, shape)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("crossings_floor/" + name).c_str(), BM_crossings_floor, shape)
        ->Unit(benchmark::kMillisecond);
  }
  for (const auto& [shape, summary] : walk_shapes) {
    if (shape == "turns") continue;
    benchmark::RegisterBenchmark(("dot_counts/" + std::string(shape)).c_str(), BM_dot_counts, shape)
        ->Unit(benchmark::kMillisecond);
  }

  // The scaling plot keeps to the five shapes it has always shown.
  for (const std::string_view shape : {"random", "box", "spiral", "comb", "straight"}) {
    auto* scaling =
        benchmark::RegisterBenchmark(("scaling/" + std::string(shape)).c_str(), BM_scaling, shape)
            ->Unit(benchmark::kMillisecond);
    for (std::int64_t moves = 1000; moves < 600'000; moves *= 2) scaling->Arg(moves);
    scaling->Arg(600'000);
  }
  // parse/random is the lines layout.
  for (const NamedLayout& named : walk_layouts) {
    if (named.layout == WalkLayout::lines) continue;
    benchmark::RegisterBenchmark(("parse_layout/" + std::string(named.name)).c_str(),
                                 BM_parse_layout, named.layout)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("parse/turns", [](benchmark::State& state) {
    const std::string& text = walk_text("turns", 5'000'000);
    for (auto _ : state) trace_into_stores(text);
    set_bytes(state, text);
  })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the run, which only sees benchmarks already registered.
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
