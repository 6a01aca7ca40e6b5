#pragma once
// A stable LSD radix sort of indices by 64-bit keys: passes over the top
// two digits of the key, then the stretches that share them.

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "count/detail/stretch_finish.hpp"

namespace zufra::detail {

// Maps a signed coordinate to an unsigned key of the same order.
constexpr std::uint64_t order_key(std::int64_t v) {
  return static_cast<std::uint64_t>(v) ^ (std::uint64_t{1} << 63);
}

// The signed value whose order key is `key`.
constexpr std::int64_t from_order_key(std::uint64_t key) {
  return static_cast<std::int64_t>(key ^ (std::uint64_t{1} << 63));
}

inline constexpr unsigned radix_bits = 11;  // 2048 buckets: counts stay in the L1 cache
inline constexpr unsigned radix_digits = (64 + radix_bits - 1) / radix_bits;

// The bucket counts of every digit (48 KB): static, so that the sort needs
// no stack to speak of; the sort is therefore not reentrant.
inline constinit std::array<std::array<std::uint32_t, 1U << radix_bits>, radix_digits>
    radix_counts{};

// Bits needed for the indices 0 .. n-1.
constexpr unsigned index_bits(std::size_t n) {
  return n < 2 ? 0U : static_cast<unsigned>(std::bit_width(n - 1));
}

// Whether n pairs of an index and a key in [min, max] fit one word each,
// key - min above the index.
constexpr bool pairs_pack(std::size_t n, std::uint64_t min, std::uint64_t max) {
  return static_cast<unsigned>(std::bit_width(max - min)) + index_bits(n) <= 64;
}

// Sorted (key, index) pairs, packed one to a word: key - min above the index.
struct PackedPairs {
  const std::uint64_t* words;
  std::uint64_t min;
  unsigned shift;  // index_bits(n)
  std::uint64_t key(std::size_t k) const { return (words[k] >> shift) + min; }
  std::uint32_t index(std::size_t k) const {
    return static_cast<std::uint32_t>(words[k] & ((std::uint64_t{1} << shift) - 1));
  }
};

// Sorted (key, index) pairs side by side: key - min, and the index.
struct SplitPairs {
  const std::uint64_t* keys;
  const std::uint32_t* indices;
  std::uint64_t min;
  std::uint64_t key(std::size_t k) const { return keys[k] + min; }
  std::uint32_t index(std::size_t k) const { return indices[k]; }
};

// Where sort_indices works: `words` receives the result, `word_scratch` is
// borrowed; the index arrays are used only when keys are too wide to pack.
// Each at least as long as the sort.
struct SortBuffers {
  std::span<std::uint64_t> words;
  std::span<std::uint64_t> word_scratch;
  std::span<std::uint32_t> indices;
  std::span<std::uint32_t> index_scratch;
};

namespace radix {

// The mask of digit `b` of a key of `bits` bits: radix_bits wide, or what
// is left of the key for its top digit, so that a short key counts and
// sums only the buckets it can fill (a stretch's 8 low bits: 256 of the
// 2,048). Bits of a word above the key are masked off, not counted.
constexpr std::uint64_t digit_mask(unsigned bits, unsigned b) {
  const unsigned left = bits - radix_bits * b;
  return (std::uint64_t{1} << (left < radix_bits ? left : radix_bits)) - 1;
}
static_assert(digit_mask(22, 0) == 0x7FF && digit_mask(22, 1) == 0x7FF);
static_assert(digit_mask(8, 0) == 0xFF && digit_mask(16, 1) == 0x1F && digit_mask(12, 1) == 1);

// Stable LSD passes over the `bits` bits of word >> shift, radix_bits at a
// time, whose counts radix_counts already holds; leaves the result in
// `words`. A digit every word shares costs no pass, and so do no words.
template <bool with_indices>
void passes(std::size_t n, std::uint64_t* words, std::uint64_t* word_scratch,
            std::uint32_t* indices, std::uint32_t* index_scratch, unsigned shift, unsigned bits) {
  const unsigned digits = n == 0 ? 0 : (bits + radix_bits - 1) / radix_bits;
  std::uint64_t* src = words;
  std::uint64_t* dst = word_scratch;
  std::uint32_t* src_index = indices;
  std::uint32_t* dst_index = index_scratch;
  for (unsigned b = 0; b < digits; ++b) {
    const unsigned digit_shift = shift + radix_bits * b;
    std::uint32_t* const count = radix_counts[b].data();
    // Compiled apart for a whole digit, whose mask the loops then take as a
    // constant.
    const auto pass = [&](std::uint64_t mask) {
      // One digit for all: no pass.
      if (count[static_cast<std::size_t>((src[0] >> digit_shift) & mask)] == n) return false;
      std::uint32_t sum = 0;
      for (std::size_t d = 0; d <= mask; ++d) sum += std::exchange(count[d], sum);
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t to = count[static_cast<std::size_t>((src[i] >> digit_shift) & mask)]++;
        dst[to] = src[i];
        if constexpr (with_indices) dst_index[to] = src_index[i];
      }
      return true;
    };
    constexpr std::uint64_t whole = digit_mask(radix_bits, 0);
    const std::uint64_t mask = digit_mask(bits, b);
    if (!(mask == whole ? pass(whole) : pass(mask))) continue;
    std::swap(src, dst);
    std::swap(src_index, dst_index);
  }
  if (src != words) {
    std::memcpy(words, src, n * sizeof(std::uint64_t));
    if constexpr (with_indices) std::memcpy(indices, src_index, n * sizeof(std::uint32_t));
  }
}

// Writes words[i] = word_of(i) for i < n and counts the digits of word >>
// shift in the same pass, so that the sort reads its input once before the
// passes.
template <class WordOf>
void fill_and_count(std::size_t n, std::uint64_t* words, WordOf word_of, unsigned shift,
                    unsigned bits) {
  const unsigned digits = (bits + radix_bits - 1) / radix_bits;
  assert(shift + bits <= 64 && digits <= radix_digits);
  std::array<std::uint64_t, radix_digits> masks{};
  for (unsigned b = 0; b < digits; ++b) {
    masks[b] = digit_mask(bits, b);
    std::fill_n(radix_counts[b].data(), static_cast<std::size_t>(masks[b]) + 1, 0U);
  }
  // The common depth gets its own loop, with the digit loop unrolled.
  const auto fill = [&]<unsigned fixed>(std::integral_constant<unsigned, fixed>) {
    const unsigned count = fixed == 0 ? digits : fixed;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t w = word_of(i);
      words[i] = w;
      const std::uint64_t d = w >> shift;
      for (unsigned b = 0; b < count; ++b) {
        ++radix_counts[b][static_cast<std::size_t>((d >> (radix_bits * b)) & masks[b])];
      }
    }
  };
  if (digits == 2) {
    fill(std::integral_constant<unsigned, 2>{});
  } else {
    fill(std::integral_constant<unsigned, 0>{});
  }
}

// Bits of the key the passes of a sort order by: its top two digits. Keys
// that spread over their range seldom share them, so two passes and one
// pass over the few stretches that do share them order the pairs, where a
// pass per digit would take up to six.
inline constexpr unsigned pass_bits = 2 * radix_bits;

// Orders each stretch of words whose keys (word >> shift) agree above their
// low `low_bits` bits by those bits, keeping the order of equal keys: the
// passes ordered by the bits above. By insertion, a long stretch by passes
// of its own (finish_stretches_by_insertion).
template <bool with_indices>
void finish_stretches(std::size_t n, std::uint64_t* words, std::uint64_t* word_scratch,
                      std::uint32_t* indices, std::uint32_t* index_scratch, unsigned shift,
                      unsigned low_bits) {
  struct Held {
    std::uint64_t word;
    std::uint32_t index;
  };
  struct Words {
    std::uint64_t* words;
    std::uint64_t* word_scratch;
    std::uint32_t* indices;
    std::uint32_t* index_scratch;
    unsigned shift;
    unsigned low_bits;

    std::uint64_t key(std::uint64_t word) const { return word >> shift; }
    bool out_of_order(std::size_t i) const { return key(words[i - 1]) > key(words[i]); }
    Held hold(std::size_t i) const { return {words[i], with_indices ? indices[i] : 0}; }
    bool goes_before(const Held& held, std::size_t j) const {
      return key(held.word) < key(words[j]);
    }
    void move_up(std::size_t j) const {
      words[j] = words[j - 1];
      if constexpr (with_indices) indices[j] = indices[j - 1];
    }
    void put(std::size_t j, const Held& held) const {
      words[j] = held.word;
      if constexpr (with_indices) indices[j] = held.index;
    }
    bool in_stretch(std::size_t k, const Held& held) const {
      return (words[k] >> (shift + low_bits)) == (held.word >> (shift + low_bits));
    }
    // A long stretch: sorted whole, where the words stay; only their digits
    // are counted.
    void sort_stretch(std::size_t begin, std::size_t end) const {
      fill_and_count(
          end - begin, words + begin, [&](std::size_t k) { return words[begin + k]; }, shift,
          low_bits);
      passes<with_indices>(end - begin, words + begin, word_scratch + begin,
                           with_indices ? indices + begin : nullptr,
                           with_indices ? index_scratch + begin : nullptr, shift, low_bits);
    }
  } items{words, word_scratch, indices, index_scratch, shift, low_bits};
  finish_stretches_by_insertion<16>(n, items);
}

}  // namespace radix

// The result of sort_indices: packed when `indices` is null.
struct SortedPairs {
  const std::uint64_t* words;
  const std::uint32_t* indices;
  std::uint64_t min;
  unsigned shift;
  // Low bits of key - min that the order leaves out (0 unless asked for
  // with SortOrder::top_bits): pairs come in the order of the bits above.
  unsigned unordered_bits;

  bool packed() const { return indices == nullptr; }
  PackedPairs as_packed() const { return {words, min, shift}; }
  SplitPairs as_split() const { return {words, indices, min}; }

  // Calls use(view) with a PackedPairs or a SplitPairs view of the pairs, so
  // that the loop inside is compiled for each and tests no flag per pair.
  template <class Use>
  void visit(Use use) const {
    if (packed()) {
      use(as_packed());
    } else {
      use(as_split());
    }
  }
};

// Calls use(x, y) with PackedPairs or SplitPairs views of two sorts of as
// many pairs over one range, which are therefore both packed or both not
// (an empty SortedPairs{} counts as packed).
template <class Use>
void visit_both(const SortedPairs& x, const SortedPairs& y, Use use) {
  assert(x.packed() == y.packed());
  if (x.packed()) {
    use(x.as_packed(), y.as_packed());
  } else {
    use(x.as_split(), y.as_split());
  }
}

// How far sort_indices orders: by the whole key, or (for a consumer that
// finishes the order itself, as a merge can) by its top 22 bits alone,
// which saves the finishing pass.
enum class SortOrder : std::uint8_t { full, top_bits };

// Sorts the indices 0 .. n-1 stably by key_of(i), every key in [min, max].
// The pairs are packed one to a word when key - min and an index fit one
// 64-bit word together, and are otherwise kept side by side; either way in
// buffers.words (and buffers.indices).
//
// Two passes order the pairs by the key's top 22 bits; each stretch that
// shares them is then ordered by the rest (see finish_stretches).
//
// Packed, each pair moves as one word: half the memory traffic of keys and
// indices side by side, and the index bits need no pass, since the words
// start in index order and the passes are stable.
template <class KeyOf>
SortedPairs sort_indices(std::size_t n, KeyOf key_of, std::uint64_t min, std::uint64_t max,
                         const SortBuffers& buffers, SortOrder order = SortOrder::full) {
  assert(min <= max && n <= buffers.words.size() && n <= buffers.word_scratch.size());
  const auto key_bits = static_cast<unsigned>(std::bit_width(max - min));
  const unsigned low_bits = key_bits - std::min(key_bits, radix::pass_bits);
  const unsigned shift = index_bits(n);
  std::uint64_t* const words = buffers.words.data();
  if (pairs_pack(n, min, max)) {
    radix::fill_and_count(
        n, words,
        [&](std::size_t i) { return ((key_of(i) - min) << shift) | static_cast<std::uint64_t>(i); },
        shift + low_bits, key_bits - low_bits);
    radix::passes<false>(n, words, buffers.word_scratch.data(), nullptr, nullptr, shift + low_bits,
                         key_bits - low_bits);
    if (order == SortOrder::top_bits) return {words, nullptr, min, shift, low_bits};
    if (low_bits > 0) {
      radix::finish_stretches<false>(n, words, buffers.word_scratch.data(), nullptr, nullptr, shift,
                                     low_bits);
    }
    return {words, nullptr, min, shift, 0};
  }
  assert(n <= buffers.indices.size() && n <= buffers.index_scratch.size());
  std::uint32_t* const indices = buffers.indices.data();
  radix::fill_and_count(
      n, words,
      [&](std::size_t i) {
        indices[i] = static_cast<std::uint32_t>(i);
        return key_of(i) - min;
      },
      low_bits, key_bits - low_bits);
  radix::passes<true>(n, words, buffers.word_scratch.data(), indices, buffers.index_scratch.data(),
                      low_bits, key_bits - low_bits);
  if (order == SortOrder::top_bits) return {words, indices, min, 0, low_bits};
  if (low_bits > 0) {
    radix::finish_stretches<true>(n, words, buffers.word_scratch.data(), indices,
                                  buffers.index_scratch.data(), 0, low_bits);
  }
  return {words, indices, min, 0, 0};
}

}  // namespace zufra::detail
