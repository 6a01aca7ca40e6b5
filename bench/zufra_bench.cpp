// Benchmarks per phase and for the whole pipeline on generated walks.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "count/count.hpp"
#include "count/crossings.hpp"
#include "count/merge.hpp"
#include "count/sort.hpp"
#include "draw/dot_grid.hpp"
#include "shapes/walk_shapes.hpp"
#include "walk/tracer.hpp"

namespace {

using namespace zufra;

constexpr std::uint64_t capacity_moves = 2 * store_capacity;

RunStores stores;

// Generated command files, made once per (shape, moves, layout).
const std::string& walk_text(std::string_view shape, std::uint64_t moves,
                             WalkLayout layout = WalkLayout::lines) {
  static std::map<std::tuple<std::string, std::uint64_t, WalkLayout>, std::string> cache;
  auto& text = cache[{std::string(shape), moves, layout}];
  if (text.empty()) text = make_walk(shape, moves, 1, layout);
  return text;
}

void trace_into_stores(const std::string& text) {
  stores.clear();
  MemorySource source(text);
  if (trace(source, stores)) std::abort();
}

void set_bytes(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_parse(benchmark::State& state, std::string_view shape) {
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
    std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    unsigned count = 0;
    if (std::fscanf(in, "%u", &count) != 1) std::abort();
    Coordinate x = 0;
    Coordinate y = 0;
    unsigned heading = 0;
    for (unsigned k = 0; k < count; ++k) {
      char letter = 0;
      if (std::fscanf(in, " %c", &letter) != 1) std::abort();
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
        const Coordinate to = forward ? x + dd : x - dd;
        stores.horizontal.push(
            {.row = y, .first_column = forward ? x + 1 : to, .last_column = forward ? to : x - 1});
        x = to;
      } else {
        if (stores.vertical.full()) std::abort();
        const Coordinate to = forward ? y + dd : y - dd;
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
      sort_runs(std::span(runs));
    }
    benchmark::DoNotOptimize(merge_runs(std::span(runs)).runs);
  }
  state.counters["runs"] = static_cast<double>(original.size());
}

void BM_crossings(benchmark::State& state, std::string_view shape) {
  trace_into_stores(walk_text(shape, capacity_moves));
  count_walk(stores);  // leaves the stores merged
  for (auto _ : state) {
    benchmark::DoNotOptimize(count_crossings(stores.horizontal.runs(), stores.vertical.runs()));
  }
}

// Trace, sort, merge and count, as the tool does after reading.
void run_pipeline(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    trace_into_stores(text);
    benchmark::DoNotOptimize(count_walk(stores));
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
  state.counters["ns_per_move"] = benchmark::Counter(
      static_cast<double>(moves) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// zufra-draw's dot counts for a picture to scale of the merged stores, the
// phase whose cost must not grow with the crossings (the lattice has 30
// million): compare with pipeline/SHAPE.
void BM_dot_counts(benchmark::State& state, std::string_view shape) {
  trace_into_stores(walk_text(shape, capacity_moves));
  count_walk(stores);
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
    benchmark::DoNotOptimize(count_dots(frame, stores.horizontal.runs(), stores.vertical.runs()));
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
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
