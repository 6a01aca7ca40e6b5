#pragma once
// Ranks of keys among the lines of a merged store, by a table of buckets
// over the key range: a query reads one bucket and the few distinct lines
// inside it, in place of a sort of all queries and a merge.

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "count/detail/radix_sort.hpp"
#include "runs/run.hpp"

namespace zufra::detail {

class LineIndex {
 public:
  // Caller-owned memory: a word for each distinct line, and a bucket for
  // each power of two at most that many, plus one, two 32-bit buckets to a
  // word (so that both can borrow word arrays).
  struct Storage {
    std::span<std::uint64_t> lines;
    std::span<std::uint64_t> buckets;
  };

  // Indexes the lines of `runs`, which are in run order. Returns false,
  // indexing nothing, when a line's offset and a run position do not fit one
  // word together, or when the lines crowd into few buckets so that queries
  // would scan far: then a sort of the queries is the faster way. With
  // `only_dense`, also unless the distinct lines fill more than half of
  // their range (max - min < 2 * distinct): then each bucket holds at most
  // two lines, and a query costs a bucket and a line wherever it lands.
  template <Run R>
  bool build(std::span<const R> runs, const Storage& storage, bool only_dense = false);

  // The number of runs whose line key is below `key`. Precondition: build
  // returned true.
  std::uint32_t rank_below(std::uint64_t key) const {
    if (key <= min_) return 0;
    const std::uint64_t offset = key - min_;
    if (offset > span_) return runs_;
    const std::uint64_t bucket = offset >> bucket_shift_;
    std::size_t d = bucket_at(bucket);
    std::size_t end = bucket_at(bucket + 1);
    // The first line of the bucket at or above the key (or the first of the
    // next bucket) starts the runs at or above it. A crowded bucket is
    // halved first, so that no query costs more than a logarithm.
    constexpr std::size_t scanned = 8;
    while (end - d > scanned) {
      const std::size_t mid = d + (end - d) / 2;
      if ((lines_[mid] >> position_bits_) < offset) {
        d = mid + 1;
      } else {
        end = mid;
      }
    }
    while (d < end && (lines_[d] >> position_bits_) < offset) ++d;
    return d < distinct_ ? static_cast<std::uint32_t>(lines_[d] & position_mask_) : runs_;
  }

 private:
  // Bucket b: bytes 4b to 4b + 3 of the words, copied as bytes, which may
  // alias words of any type.
  std::uint32_t bucket_at(std::uint64_t b) const {
    std::uint32_t first_line = 0;
    std::memcpy(&first_line, buckets_ + 4 * b, sizeof first_line);
    return first_line;
  }

  const std::uint64_t* lines_ = nullptr;  // (line - min) above the position of its first run
  const std::byte* buckets_ = nullptr;    // the first line of each bucket, then distinct_
  std::uint64_t min_ = 0;
  std::uint64_t span_ = 0;  // max - min
  std::uint64_t position_mask_ = 0;
  unsigned position_bits_ = 0;
  unsigned bucket_shift_ = 0;
  std::size_t distinct_ = 0;
  std::uint32_t runs_ = 0;
};

template <Run R>
bool LineIndex::build(std::span<const R> runs, const Storage& storage, bool only_dense) {
  const std::size_t n = runs.size();
  if (n == 0) return false;
  min_ = order_key(line_of(runs.front()));
  span_ = order_key(line_of(runs.back())) - min_;
  position_bits_ = static_cast<unsigned>(std::bit_width(n));
  const auto key_bits = static_cast<unsigned>(std::bit_width(span_));
  // No more distinct lines than runs: too few runs cannot fill the range.
  if (key_bits + position_bits_ > 64 || (only_dense && span_ / 2 >= n)) return false;
  position_mask_ = (std::uint64_t{1} << position_bits_) - 1;
  runs_ = static_cast<std::uint32_t>(n);

  std::uint64_t* const lines = storage.lines.data();
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < n;) {
    const Coordinate line = line_of(runs[i]);
    assert(distinct < storage.lines.size());
    lines[distinct++] = ((order_key(line) - min_) << position_bits_) | i;
    // The next line's first run, by steps that double while they land on
    // this line, then halve: a store of a few long-crowded lines (a comb's
    // two columns) costs a logarithm a line, one of distinct lines a
    // compare a run.
    std::size_t on = i;  // a run on `line`
    std::size_t step = 1;
    while (step < n - on && line_of(runs[on + step]) == line) {
      on += step;
      step *= 2;
    }
    std::size_t past = std::min(n, on + step);  // the first run past `line` is in (on, past]
    while (past - on > 1) {
      const std::size_t mid = on + (past - on) / 2;
      if (line_of(runs[mid]) == line) {
        on = mid;
      } else {
        past = mid;
      }
    }
    i = past;
  }
  distinct_ = distinct;
  if (only_dense && span_ / 2 >= distinct) return false;

  // About one bucket a line: a bucket spans 2^bucket_shift keys.
  const unsigned table_bits = std::min(static_cast<unsigned>(std::bit_width(distinct)), key_bits);
  bucket_shift_ = key_bits - table_bits;
  const std::size_t used = static_cast<std::size_t>(span_ >> bucket_shift_) + 1;
  assert(used / 2 + 1 <= storage.buckets.size());
  std::byte* const buckets = std::as_writable_bytes(storage.buckets).data();
  const auto put = [&](std::size_t b, std::size_t first_line) {
    const auto value = static_cast<std::uint32_t>(first_line);
    std::memcpy(buckets + 4 * b, &value, sizeof value);
  };
  put(0, 0);
  std::size_t bucket = 0;
  for (std::size_t d = 0; d < distinct; ++d) {
    const std::size_t b = static_cast<std::size_t>((lines[d] >> position_bits_) >> bucket_shift_);
    while (bucket < b) put(++bucket, d);
  }
  while (bucket < used) put(++bucket, distinct);
  lines_ = lines;
  buckets_ = buckets;
  // A query whose key lies at or beside a line, as a walk's do, lands in a
  // bucket of crowding / distinct lines on average; beyond 4 the sorts win.
  std::uint64_t crowding = 0;
  for (std::size_t b = 0; b < used; ++b) {
    const std::uint64_t size = bucket_at(b + 1) - bucket_at(b);
    crowding += size * size;
  }
  return crowding <= 4 * distinct;
}

}  // namespace zufra::detail
