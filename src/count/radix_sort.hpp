#pragma once
// A stable LSD radix sort of 64-bit keys carrying 32-bit values.

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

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

// Stable LSD passes over the `bits` bits of (word - min) >> skip_bits, in
// digits of radix_bits, leaving the result in `words`; a digit that every
// word shares costs no pass. `carry` rides along when with_values; the
// scratch spans are at least as long as `words`.
template <bool with_values>
void radix_passes(std::span<std::uint64_t> words, std::span<std::uint32_t> carry,
                  std::span<std::uint64_t> word_scratch, std::span<std::uint32_t> carry_scratch,
                  std::uint64_t min, unsigned skip_bits, unsigned bits) {
  const std::size_t n = words.size();
  constexpr std::uint64_t digit_mask = (std::uint64_t{1} << radix_bits) - 1;
  const unsigned digits = (bits + radix_bits - 1) / radix_bits;
  assert(skip_bits + bits <= 64 && digits <= radix_digits);
  auto& counts = radix_counts;
  for (unsigned b = 0; b < digits; ++b) counts[b].fill(0);
  for (const std::uint64_t w : words) {
    const std::uint64_t d = (w - min) >> skip_bits;
    for (unsigned b = 0; b < digits; ++b) ++counts[b][(d >> (radix_bits * b)) & digit_mask];
  }
  std::uint64_t* src = words.data();
  std::uint64_t* dst = word_scratch.data();
  std::uint32_t* src_carry = carry.data();
  std::uint32_t* dst_carry = carry_scratch.data();
  for (unsigned b = 0; b < digits; ++b) {
    const unsigned shift = skip_bits + radix_bits * b;
    auto& count = counts[b];
    if (count[((src[0] - min) >> shift) & digit_mask] == n) continue;  // one digit for all
    std::uint32_t sum = 0;
    for (std::uint32_t& c : count) {
      const std::uint32_t here = c;
      c = sum;
      sum += here;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t to = count[((src[i] - min) >> shift) & digit_mask]++;
      dst[to] = src[i];
      if constexpr (with_values) dst_carry[to] = src_carry[i];
    }
    std::swap(src, dst);
    std::swap(src_carry, dst_carry);
  }
  if (src != words.data()) {
    std::memcpy(words.data(), src, n * sizeof(std::uint64_t));
    if constexpr (with_values) std::memcpy(carry.data(), src_carry, n * sizeof(std::uint32_t));
  }
}

// Sorts the pairs (keys[i], values[i]) stably by key. Precondition: values
// ascending (indices, or ranks of an ordered sequence), so that equal keys
// also end with ascending values. The scratch spans are at least as long as
// `keys`.
//
// When key - min and the largest value fit one 64-bit word together, each
// pair is sorted as one word, key - min above the value: half the memory
// traffic, and the value bits need no pass, since ascending values make
// every tie already ordered. Otherwise keys and values move side by side.
inline void radix_sort(std::span<std::uint64_t> keys, std::span<std::uint32_t> values,
                       std::span<std::uint64_t> key_scratch,
                       std::span<std::uint32_t> value_scratch) {
  const std::size_t n = keys.size();
  assert(values.size() == n && key_scratch.size() >= n && value_scratch.size() >= n);
  if (n < 2) return;
  assert(std::is_sorted(values.begin(), values.end()));
  std::uint64_t min = keys[0];
  std::uint64_t max = keys[0];
  for (const std::uint64_t k : keys) {
    min = k < min ? k : min;
    max = k > max ? k : max;
  }
  const auto key_bits = static_cast<unsigned>(std::bit_width(max - min));
  const auto value_bits = static_cast<unsigned>(std::bit_width(values[n - 1]));
  if (key_bits + value_bits <= 64) {
    const std::span words(key_scratch.data(), n);
    for (std::size_t i = 0; i < n; ++i) words[i] = ((keys[i] - min) << value_bits) | values[i];
    radix_passes<false>(words, {}, keys, {}, 0, value_bits, key_bits);
    const std::uint64_t value_mask = (std::uint64_t{1} << value_bits) - 1;
    for (std::size_t i = 0; i < n; ++i) {
      keys[i] = (words[i] >> value_bits) + min;
      values[i] = static_cast<std::uint32_t>(words[i] & value_mask);
    }
    return;
  }
  radix_passes<true>(keys, values, key_scratch, value_scratch, min, 0, key_bits);
}

}  // namespace zufra::detail
