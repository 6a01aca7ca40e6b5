#pragma once
// A cursor over a ByteSource: refills a fixed buffer chunk by chunk, skips
// white space, reads unsigned 32-bit decimals and keeps track of lines.
//
// The data in the buffer is always followed by `scan_padding` NUL bytes: the first
// is a sentinel, neither white space nor a digit, so the inner loops test one
// byte per step and look at the buffer end only when they stop; all of them
// let the digit scan load two words at any data byte.

#include <array>
#include <cstddef>
#include <cstdint>

#include "walk/byte_source.hpp"
#include "walk/swar.hpp"
#include "walk/trace_error.hpp"

namespace zufra::detail {

// Bytes per refill.
inline constexpr std::size_t chunk_capacity = 1U << 16;
// NUL bytes after the data: the sentinel, and what a digit scan starting at
// the last data byte reads.
inline constexpr std::size_t scan_padding = 16;
static_assert(scan_padding >= 1 && scan_padding >= digit_scan_reach - 1);

// The scanner's buffer: static storage of its owner's (64 KiB is too much
// for a small stack).
using ScanBuffer = std::array<char, chunk_capacity + scan_padding>;

enum class NumberStatus : std::uint8_t { ok, bad, too_large, end, read_failed };

class Scanner {
 public:
  Scanner(ByteSource& source, ScanBuffer& buffer) : source_(source), buffer_(buffer) {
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
        } else if (p[1] == ' ') {
          // Long runs of spaces eight at a time; the padding makes the loads
          // safe, and its NULs end the run.
          while (load_word(p + 1) == bytes_of(' ')) p += 8;
        }
        ++p;
      }
      cur_ = p;
      if (p != end_) return true;
      if (!refill()) return false;
    }
  }

  // Steps over the byte under the cursor. Precondition: skip_space() returned
  // true.
  void take() { ++cur_; }

  // Reads an optional '+' and one or more digits at the cursor, as "%u" does
  // after its white space, into `value`. On `bad` the cursor rests on the
  // offending byte; on `too_large`, `value_start` holds the number's position.
  // Precondition: skip_space() returned true.
  NumberStatus read_u32(std::uint32_t& value, Position& value_start) {
    if (read_digits_fast(value)) return NumberStatus::ok;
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

  // Reads the number at the cursor into `value` and returns true when it has
  // no sign, at most ten digits and fits 32 bits, all in this chunk; else
  // returns false and leaves everything as it was. The padding makes the
  // word loads safe; its NULs end the digits.
  bool read_digits_fast(std::uint32_t& value) {
    const std::uint64_t word = load_word(cur_);
    const unsigned n = leading_digits(word);
    if (n != 0 && n < 8) {
      if (cur_ + n == end_) return false;
      value = static_cast<std::uint32_t>(digits_value(word, n));
      cur_ += n;
      return true;
    }
    if (n == 8) {
      // Eight digits; at most two more fit 32 bits, or none were the limit.
      const std::uint64_t next = load_word(cur_ + 8);
      const unsigned more = leading_digits(next);
      if (more <= 2 && cur_ + 8 + more != end_) {
        static constexpr std::uint64_t scale[] = {1, 10, 100};
        const std::uint64_t v =
            digits_value(word, 8) * scale[more] + (more == 0 ? 0 : digits_value(next, more));
        if (v <= 0xFFFFFFFFU) {
          value = static_cast<std::uint32_t>(v);
          cur_ += 8 + more;
          return true;
        }
      }
    }
    return false;
  }

  // Every case the fast path leaves: a sign, leading zeros, more digits, a
  // chunk boundary, no digit at all.
  NumberStatus read_u32_slow(std::uint32_t& value, Position& value_start);

  // Loads the next chunk; false (and an empty buffer) at the end or on error.
  bool refill();
  void pad_end();

  ByteSource& source_;
  ScanBuffer& buffer_;
  const char* cur_;
  const char* end_;         // one past the data; *end_ == '\0'
  std::uint64_t base_ = 0;  // file offset of buffer_[0]
  std::uint64_t line_ = 1;
  std::uint64_t line_start_ = 0;  // file offset of the current line's first byte
  bool at_end_ = false;
  int error_ = 0;
};

}  // namespace zufra::detail
