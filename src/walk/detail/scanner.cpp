#include "walk/detail/scanner.hpp"

#include <cstring>
#include <limits>

namespace zufra::detail {

void Scanner::pad_end() { std::memset(data() + (end_ - data()), 0, scan_padding); }

bool Scanner::refill() {
  base_ = offset_of(end_);
  cur_ = end_ = data();
  pad_end();
  if (at_end_ || error_ != 0) return false;
  const ReadResult got = source_.read({data(), chunk_capacity});
  if (got.error != 0) {
    error_ = got.error;
    return false;
  }
  if (got.bytes == 0) {
    at_end_ = true;
    return false;
  }
  end_ = data() + got.bytes;
  pad_end();
  return true;
}

NumberStatus Scanner::read_u32_slow(std::uint32_t& value, Position& value_start) {
  value_start = position();
  if (*cur_ == '+') {
    ++cur_;
    if (cur_ == end_ && !refill()) return failed() ? NumberStatus::read_failed : NumberStatus::end;
  }
  // A real byte: after a '+' at a chunk's end, refill() loaded more or failed.
  if (!is_digit(*cur_)) return NumberStatus::bad;
  // Leading zeros leave the value as it is, and a number of zeros alone
  // still ends with its value 0 below. Then the significant digits eight
  // at a time where they all lie in this chunk; if none follow, the loop
  // below finds none and the value is 0.
  cur_ = skip_zeros(cur_);
  if (read_digits_fast(value)) return NumberStatus::ok;
  constexpr std::uint64_t max = std::numeric_limits<std::uint32_t>::max();
  // One digit at a time, across chunk boundaries.
  std::uint64_t v = 0;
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
