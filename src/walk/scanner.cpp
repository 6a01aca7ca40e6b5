#include "walk/scanner.hpp"

#include <bit>
#include <cstring>
#include <limits>

namespace zufra::detail {
namespace {

constexpr std::uint64_t bytes_of(std::uint8_t b) { return 0x0101010101010101ULL * b; }

// How many of the eight bytes of `word` (in memory order) are ASCII digits
// before the first one that is not. A byte is a digit when its high nibble is
// 3 and adding 6 keeps it so. The additions carry, and the masks shift, only
// from a byte into the next one up, so bytes up to and including the first
// non-digit are judged correctly; what follows it does not matter.
inline unsigned leading_digits(std::uint64_t word) {
  const std::uint64_t high = word & bytes_of(0xF0);
  const std::uint64_t bumped = ((word + bytes_of(0x06)) & bytes_of(0xF0)) >> 4;
  const std::uint64_t off = (high | bumped) ^ bytes_of(0x33);  // zero bytes are digits
  return off == 0 ? 8U : static_cast<unsigned>(std::countr_zero(off)) / 8U;
}

// The value of the first `n` (1 to 8) digits of `word`, in memory order.
inline std::uint64_t digits_value(std::uint64_t word, unsigned n) {
  // Digit values in the low n bytes; shifted up, zero bytes lead as zeros.
  std::uint64_t v = (word - bytes_of('0')) << (8 * (8 - n));
  // Pairs, then quadruples, then all eight: the usual SWAR reduction.
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
      32;
  return v;
}

}  // namespace

void Scanner::pad_end() { std::memset(buffer_.data() + (end_ - buffer_.data()), 0, padding); }

bool Scanner::refill() {
  base_ = offset_of(end_);
  cur_ = end_ = buffer_.data();
  pad_end();
  if (at_end_ || error_ != 0) return false;
  const ReadResult got = source_.read({buffer_.data(), chunk_capacity});
  if (got.error != 0) {
    error_ = got.error;
    return false;
  }
  if (got.bytes == 0) {
    at_end_ = true;
    return false;
  }
  end_ = buffer_.data() + got.bytes;
  pad_end();
  return true;
}

NumberStatus Scanner::read_u32(std::uint32_t& value, Position& value_start) {
  value_start = position();
  if (*cur_ == '+') {
    ++cur_;
    if (cur_ == end_ && !refill()) return failed() ? NumberStatus::read_failed : NumberStatus::end;
  }
  if (!is_digit(*cur_)) {
    // A NUL here is either a real byte or the sentinel of an empty chunk; the
    // latter cannot happen, since refill() leaves data or fails.
    return NumberStatus::bad;
  }
  constexpr std::uint64_t max = std::numeric_limits<std::uint32_t>::max();
  // Fast path: up to eight digits in one step. The padding makes the load
  // safe, and its NULs end the digits at the data's end.
  std::uint64_t word = 0;
  std::memcpy(&word, cur_, sizeof word);
  const unsigned n = leading_digits(word);
  std::uint64_t v = digits_value(word, n);
  cur_ += n;
  if (n < 8 && cur_ != end_) {
    value = static_cast<std::uint32_t>(v);
    return NumberStatus::ok;
  }
  // More digits, or a chunk boundary: one digit at a time. v < 10^8 here.
  for (;;) {
    const char* p = cur_;
    while (is_digit(*p)) {
      // v <= max before the step, so v * 10 + 9 cannot overflow 64 bits.
      v = v * 10 + static_cast<std::uint64_t>(*p - '0');
      if (v > max) {
        cur_ = p;
        return NumberStatus::too_large;
      }
      ++p;
    }
    cur_ = p;
    if (p != end_) break;
    if (!refill()) {
      if (failed()) return NumberStatus::read_failed;
      break;  // the input ends the number
    }
  }
  value = static_cast<std::uint32_t>(v);
  return NumberStatus::ok;
}

}  // namespace zufra::detail
