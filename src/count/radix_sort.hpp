#pragma once
// A stable LSD radix sort of 64-bit keys carrying 32-bit values.

#include <array>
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

// Sorts `keys` ascending and applies the same permutation to `values`; equal
// keys keep their relative order. Byte-wise passes over key - min skip every
// byte that is the same for all keys, so keys spanning a small range cost few
// passes. The scratch spans must be at least as long as `keys`.
inline void radix_sort(std::span<std::uint64_t> keys, std::span<std::uint32_t> values,
                       std::span<std::uint64_t> key_scratch,
                       std::span<std::uint32_t> value_scratch) {
  const std::size_t n = keys.size();
  assert(values.size() == n && key_scratch.size() >= n && value_scratch.size() >= n);
  if (n < 2) return;
  std::uint64_t min = keys[0];
  for (const std::uint64_t k : keys) min = k < min ? k : min;

  std::array<std::array<std::uint32_t, 256>, 8> counts{};
  for (const std::uint64_t k : keys) {
    const std::uint64_t d = k - min;
    for (unsigned b = 0; b < 8; ++b) ++counts[b][(d >> (8 * b)) & 0xFFU];
  }

  std::uint64_t* src_keys = keys.data();
  std::uint32_t* src_values = values.data();
  std::uint64_t* dst_keys = key_scratch.data();
  std::uint32_t* dst_values = value_scratch.data();
  for (unsigned b = 0; b < 8; ++b) {
    std::array<std::uint32_t, 256>& count = counts[b];
    const std::uint64_t first_digit = ((src_keys[0] - min) >> (8 * b)) & 0xFFU;
    if (count[first_digit] == n) continue;  // every key has this byte
    std::uint32_t sum = 0;
    for (std::uint32_t& c : count) {
      const std::uint32_t here = c;
      c = sum;
      sum += here;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t to = count[((src_keys[i] - min) >> (8 * b)) & 0xFFU]++;
      dst_keys[to] = src_keys[i];
      dst_values[to] = src_values[i];
    }
    std::swap(src_keys, dst_keys);
    std::swap(src_values, dst_values);
  }
  if (src_keys != keys.data()) {
    std::memcpy(keys.data(), src_keys, n * sizeof(std::uint64_t));
    std::memcpy(values.data(), src_values, n * sizeof(std::uint32_t));
  }
}

}  // namespace zufra::detail
