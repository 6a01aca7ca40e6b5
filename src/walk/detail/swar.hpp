#pragma once
// Eight bytes of text at a time: how many leading bytes of a word are ASCII
// digits, and their value. A word holds the bytes with the first one lowest,
// on either byte order (load_word makes it so).

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zufra::detail {

// The word whose every byte is `b`.
constexpr std::uint64_t bytes_of(std::uint8_t b) { return 0x0101010101010101ULL * b; }

// Bytes a digit scan may read from its start: two words, for ten digits and
// the byte after them. A buffer needs this many bytes from any position it
// starts a scan at, so padding of digit_scan_reach - 1 after the last data
// byte suffices.
inline constexpr std::size_t digit_scan_reach = 2 * sizeof(std::uint64_t);

// The eight bytes at `p`, first byte lowest.
inline std::uint64_t load_word(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// How many of the eight bytes of `word` are ASCII digits before the first one
// that is not. A byte is a digit when its high nibble is 3 and adding 6 keeps
// it so. The additions carry, and the masks shift, only from a byte into the
// next one up, so bytes up to and including the first non-digit are judged
// correctly; what follows it does not matter.
constexpr unsigned leading_digits(std::uint64_t word) {
  const std::uint64_t high = word & bytes_of(0xF0);
  const std::uint64_t bumped = ((word + bytes_of(0x06)) & bytes_of(0xF0)) >> 4;
  const std::uint64_t off = (high | bumped) ^ bytes_of(0x33);  // zero bytes are digits
  return off == 0 ? 8U : static_cast<unsigned>(std::countr_zero(off)) / 8U;
}

// The value of the first `n` digits of `word`. Precondition: 1 <= n <= 8 and
// those n bytes are digits.
constexpr std::uint64_t digits_value(std::uint64_t word, unsigned n) {
  assert(n >= 1 && n <= 8);
  // Digit values in the low n bytes; shifted up, so that the bytes beyond
  // the digits fall off and zero bytes lead as zeros.
  std::uint64_t v = (word - bytes_of('0')) << (8 * (8 - n));
  // Pairs, then quadruples, then all eight: the usual SWAR reduction.
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
      32;
  return v;
}

// The word of the first eight characters of `text`, first lowest, as
// load_word gives it; for compile-time checks.
constexpr std::uint64_t word_of(const char (&text)[9]) {
  std::uint64_t word = 0;
  for (unsigned i = 0; i < 8; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  }
  return word;
}

static_assert(leading_digits(word_of("12345678")) == 8);
static_assert(leading_digits(word_of("0000000/")) == 7);  // '/' lies just below '0'
static_assert(leading_digits(word_of("9:999999")) == 1);  // ':' lies just above '9'
static_assert(leading_digits(word_of("7\0"
                                     "345678")) == 1);
static_assert(leading_digits(word_of("x1234567")) == 0);
static_assert(leading_digits(word_of("12\xff"
                                     "45678")) == 2);
static_assert(digits_value(word_of("12345678"), 8) == 12345678);
static_assert(digits_value(word_of("99999999"), 8) == 99999999);
static_assert(digits_value(word_of("4294xxxx"), 4) == 4294);
static_assert(digits_value(word_of("0000007 "), 7) == 7);
static_assert(digits_value(word_of("5\n      "), 1) == 5);

}  // namespace zufra::detail
