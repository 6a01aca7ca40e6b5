#pragma once
// A cursor over a ByteSource: refills a fixed buffer chunk by chunk, skips
// white space, reads unsigned 32-bit decimals and keeps track of lines.
//
// The data in the buffer is always followed by `scan_padding` NUL bytes: the first
// is a sentinel, neither white space nor a digit, so the inner loops test one
// byte per step and look at the buffer end only when they stop; all of them
// let the digit scan load two words at any data byte.

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "walk/byte_source.hpp"
#include "walk/detail/swar.hpp"
#include "walk/trace_error.hpp"

namespace zufra::detail {

// Bytes per refill.
inline constexpr std::size_t chunk_capacity = 1U << 16;
// NUL bytes after the data: the sentinel, and what a digit scan starting at
// the last data byte reads.
inline constexpr std::size_t scan_padding = 16;
static_assert(scan_padding >= 1 && scan_padding >= digit_scan_reach - 1);
// Bytes before the data, so that a vector of 16 bytes that ends at any data
// byte lies in the buffer: a whole cache line, so that a buffer aligned to
// scan_alignment receives each chunk on a line's start, where the kernel's
// copy into it is fastest.
inline constexpr std::size_t scan_alignment = 64;
inline constexpr std::size_t scan_lead = scan_alignment;

// The scanner's buffer: static storage of its owner's (64 KiB is too much
// for a small stack), aligned to scan_alignment.
using ScanBuffer = std::array<char, scan_lead + chunk_capacity + scan_padding>;

enum class NumberStatus : std::uint8_t { ok, bad, too_large, end, read_failed };

inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Where a scan stands, in a form a hot loop keeps in registers: the byte
// under the cursor and the line it lies on. `line_start` is the first byte
// of that line once the scan has crossed a newline since it took the
// cursor from its Scanner; null before, when the line began where the
// Scanner last recorded.
struct Cursor {
  const char* at;
  std::uint64_t line;
  const char* line_start;
};

// Steps `c` over white space (space, \t, \n, \v, \f, \r) within its
// chunk: the sentinel after the data stops it there.
inline void skip_space_at(Cursor& c) {
  while (is_space(*c.at)) {
    if (*c.at == '\n') {
      ++c.line;
      c.line_start = c.at + 1;
    } else if (c.at[1] == ' ') {
      // Long runs of spaces eight at a time; the padding makes the loads
      // safe, and its NULs end the run.
      while (load_word(c.at + 1) == bytes_of(' ')) c.at += 8;
    }
    ++c.at;
  }
}

// Steps `c` over a newline under it, if any: where commands come one a
// line, the one that ends each, taken without skip_space_at's loop.
inline void skip_newline_at(Cursor& c) {
  // A carriage return before it too, as files written on Windows end lines;
  // the padding after the data makes c.at[1] readable.
  if (c.at[0] == '\r' && c.at[1] == '\n') ++c.at;
  if (*c.at == '\n') {
    ++c.line;
    c.line_start = ++c.at;
  }
}

// Reads the number under `c` into `value`, and steps over it, when it has
// no sign, at most ten digits and fits 32 bits, and ends before `end`, the
// end of the chunk's data; else returns false and leaves `c` as it was. The
// padding makes the word loads safe; its NULs end the digits.
inline bool read_digits_at(Cursor& c, const char* end, std::uint32_t& value) {
  const std::uint64_t word = load_word(c.at);
  const unsigned n = leading_digits(word);
  if (n != 0 && n < 8) {
    if (c.at + n == end) return false;
    value = static_cast<std::uint32_t>(digits_value(word, n));
    c.at += n;
    return true;
  }
  if (n == 8) {
    // Eight digits; at most two more fit 32 bits, or none were the limit.
    const std::uint64_t next = load_word(c.at + 8);
    const unsigned more = leading_digits(next);
    if (more <= 2 && c.at + 8 + more != end) {
      static constexpr std::uint64_t scale[] = {1, 10, 100};
      const std::uint64_t v =
          digits_value(word, 8) * scale[more] + (more == 0 ? 0 : digits_value(next, more));
      if (v <= 0xFFFFFFFFU) {
        value = static_cast<std::uint32_t>(v);
        c.at += 8 + more;
        return true;
      }
    }
  }
  return false;
}

// The first byte at or after `p` that is no '0': leading zeros eight at a
// time, then the rest of them in one step. The padding's NULs end them.
inline const char* skip_zeros(const char* p) {
  while (load_word(p) == bytes_of('0')) p += 8;
  return p + static_cast<unsigned>(std::countr_zero(load_word(p) ^ bytes_of('0'))) / 8;
}

// read_digits_at, also past leading zeros: zeros alone read as 0. False,
// with `c` as it was, for what it leaves and where the zeros reach `end`.
inline bool read_number_at(Cursor& c, const char* end, std::uint32_t& value) {
  Cursor digits = c;
  if (*c.at == '0') {
    digits.at = skip_zeros(c.at);
    if (digits.at == end) return false;
    if (!is_digit(*digits.at)) {
      value = 0;
      c = digits;
      return true;
    }
  }
  if (!read_digits_at(digits, end, value)) return false;
  c = digits;
  return true;
}

class Scanner {
 public:
  Scanner(ByteSource& source, ScanBuffer& buffer) : source_(source), buffer_(buffer) {
    assert(reinterpret_cast<std::uintptr_t>(buffer.data()) % scan_alignment == 0);
    cur_ = end_ = data();
    pad_end();
  }
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // Skips white space (space, \t, \n, \v, \f, \r). True when a byte follows;
  // false at the end of input or on a read failure (see failed()).
  bool skip_space() {
    for (;;) {
      Cursor c = cursor();
      skip_space_at(c);
      seek(c);
      if (cur_ != end_) return true;
      if (!refill()) return false;
    }
  }

  // The cursor, for a loop that moves it with skip_space_at and
  // read_digits_at in registers, up to data_end(); it hands the cursor back
  // with seek() before any other call.
  Cursor cursor() const { return {cur_, line_, nullptr}; }
  void seek(const Cursor& c) {
    cur_ = c.at;
    line_ = c.line;
    if (c.line_start != nullptr) line_start_ = offset_of(c.line_start);
  }
  // One past the chunk's data, where the sentinel lies; scan_lead bytes
  // lie before the data.
  const char* data_end() const { return end_; }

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
  std::uint64_t offset_of(const char* p) const {
    return base_ + static_cast<std::uint64_t>(p - (buffer_.data() + scan_lead));
  }

  bool read_digits_fast(std::uint32_t& value) {
    Cursor c = cursor();
    if (!read_digits_at(c, end_, value)) return false;
    cur_ = c.at;
    return true;
  }

  // Every case the fast path leaves: a sign, leading zeros, more digits, a
  // chunk boundary, no digit at all.
  NumberStatus read_u32_slow(std::uint32_t& value, Position& value_start);

  // Where a chunk's data starts.
  char* data() { return buffer_.data() + scan_lead; }

  // Loads the next chunk; false (and an empty buffer) at the end or on error.
  bool refill();
  void pad_end();

  ByteSource& source_;
  ScanBuffer& buffer_;
  const char* cur_;
  const char* end_;         // one past the data; *end_ == '\0'
  std::uint64_t base_ = 0;  // file offset of the chunk's first byte
  std::uint64_t line_ = 1;
  std::uint64_t line_start_ = 0;  // file offset of the current line's first byte
  bool at_end_ = false;
  int error_ = 0;
};

}  // namespace zufra::detail
