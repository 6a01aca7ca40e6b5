#pragma once
// A cursor over a ByteSource: refills a fixed buffer chunk by chunk, skips
// white space, reads unsigned 32-bit decimals and keeps track of lines.
//
// The data in the buffer is always followed by `padding` NUL bytes: the first
// is a sentinel, neither white space nor a digit, so the inner loops test one
// byte per step and look at the buffer end only when they stop; all of them
// let the digit scan load two words at any data byte.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "walk/byte_source.hpp"
#include "walk/trace_error.hpp"

namespace zufra::detail {

// Bytes per refill.
inline constexpr std::size_t chunk_capacity = 1U << 16;

enum class NumberStatus : std::uint8_t { ok, bad, too_large, end, read_failed };

class Scanner {
 public:
  explicit Scanner(ByteSource& source) : source_(source) {
    cur_ = end_ = buffer_.data();
    pad_end();
  }
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // Skips white space (space, \t, \n, \v, \f, \r). True when a byte follows;
  // false at the end of input or on a read failure (see failed()).
  bool skip_space() {
    for (;;) {
      const char* p = cur_;
      while (is_space(*p)) {
        if (*p == '\n') {
          ++line_;
          line_start_ = offset_of(p) + 1;
        }
        ++p;
      }
      cur_ = p;
      if (p != end_) return true;
      if (!refill()) return false;
    }
  }

  // Precondition: skip_space() returned true.
  unsigned char take() { return static_cast<unsigned char>(*cur_++); }

  // Reads an optional '+' and one or more digits at the cursor, as "%u" does
  // after its white space, into `value`. On `bad` the cursor rests on the
  // offending byte; on `too_large`, `value_start` holds the number's position.
  // Precondition: skip_space() returned true.
  NumberStatus read_u32(std::uint32_t& value, Position& value_start) {
    // Fast path: no sign, at most ten digits, all in this chunk. The padding
    // makes the word loads safe; its NULs end the digits.
    std::uint64_t word = 0;
    std::memcpy(&word, cur_, sizeof word);
    const unsigned n = leading_digits(word);
    if (n - 1 < 7) {
      if (cur_ + n == end_) return read_u32_slow(value, value_start);
      value = static_cast<std::uint32_t>(digits_value(word, n));
      cur_ += n;
      return NumberStatus::ok;
    }
    if (n == 8) {
      // Eight digits; at most two more fit 32 bits, or none were the limit.
      std::uint64_t next = 0;
      std::memcpy(&next, cur_ + 8, sizeof next);
      const unsigned more = leading_digits(next);
      if (more <= 2 && cur_ + 8 + more != end_) {
        static constexpr std::uint64_t scale[] = {1, 10, 100};
        const std::uint64_t v =
            digits_value(word, 8) * scale[more] + (more == 0 ? 0 : digits_value(next, more));
        if (v <= 0xFFFFFFFFU) {
          value = static_cast<std::uint32_t>(v);
          cur_ += 8 + more;
          return NumberStatus::ok;
        }
      }
    }
    return read_u32_slow(value, value_start);
  }

  Position position() const { return {line_, offset_of(cur_) - line_start_ + 1}; }
  // The byte under the cursor. Precondition: skip_space() returned true.
  unsigned char peek() const { return static_cast<unsigned char>(*cur_); }
  bool failed() const { return error_ != 0; }
  int error() const { return error_; }

 private:
  static bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  static bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

  std::uint64_t offset_of(const char* p) const {
    return base_ + static_cast<std::uint64_t>(p - buffer_.data());
  }
  // How many of the eight bytes of `word` (in memory order) are ASCII digits
  // before the first one that is not. A byte is a digit when its high nibble
  // is 3 and adding 6 keeps it so. The additions carry, and the masks shift,
  // only from a byte into the next one up, so bytes up to and including the
  // first non-digit are judged correctly; what follows it does not matter.
  static unsigned leading_digits(std::uint64_t word) {
    const std::uint64_t high = word & bytes_of(0xF0);
    const std::uint64_t bumped = ((word + bytes_of(0x06)) & bytes_of(0xF0)) >> 4;
    const std::uint64_t off = (high | bumped) ^ bytes_of(0x33);  // zero bytes are digits
    return off == 0 ? 8U : static_cast<unsigned>(std::countr_zero(off)) / 8U;
  }

  // The value of the first `n` (1 to 8) digits of `word`, in memory order.
  static std::uint64_t digits_value(std::uint64_t word, unsigned n) {
    // Digit values in the low n bytes; shifted up, zero bytes lead as zeros.
    std::uint64_t v = (word - bytes_of('0')) << (8 * (8 - n));
    // Pairs, then quadruples, then all eight: the usual SWAR reduction.
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
         (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
        32;
    return v;
  }

  static constexpr std::uint64_t bytes_of(std::uint8_t b) { return 0x0101010101010101ULL * b; }

  // Every case the fast path leaves: a sign, eight digits or more, a chunk
  // boundary, no digit at all.
  NumberStatus read_u32_slow(std::uint32_t& value, Position& value_start);

  // Loads the next chunk; false (and an empty buffer) at the end or on error.
  bool refill();
  void pad_end();

  static constexpr std::size_t padding = 16;

  ByteSource& source_;
  std::array<char, chunk_capacity + padding> buffer_;
  const char* cur_;
  const char* end_;         // one past the data; *end_ == '\0'
  std::uint64_t base_ = 0;  // file offset of buffer_[0]
  std::uint64_t line_ = 1;
  std::uint64_t line_start_ = 0;  // file offset of the current line's first byte
  bool at_end_ = false;
  int error_ = 0;
};

}  // namespace zufra::detail
