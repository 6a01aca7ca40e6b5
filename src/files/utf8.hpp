#pragma once
// UTF-8 as text for people: how long the well-formed character at the
// start of some bytes is, which character it is, and whether it reorders or
// breaks a line.

#include <cstddef>
#include <string_view>

namespace zufra {

// The length in bytes (1 to 4) of the well-formed UTF-8 character that
// `text` starts with, or 0 where it starts with no such character (a stray
// continuation byte, an overlong form, a surrogate, a code point past
// U+10FFFF, a cut sequence) or is empty. Unicode's table of well-formed
// byte sequences, row by row.
constexpr std::size_t utf8_length(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto within = [&](std::size_t i, unsigned low, unsigned high) {
    return i < text.size() && byte(i) >= low && byte(i) <= high;
  };
  const unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return within(1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong form
    const unsigned high = lead == 0xED ? 0x9F : 0xBF;  // no surrogate
    return within(1, low, high) && within(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong form
    const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    return within(1, low, high) && within(2, 0x80, 0xBF) && within(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// The code point of the well-formed character of `length` bytes (1 to 4,
// as utf8_length gives) that `text` starts with.
constexpr char32_t utf8_code_point(std::string_view text, std::size_t length) {
  constexpr unsigned lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t point = static_cast<unsigned char>(text[0]) & lead_bits[length];
  for (std::size_t i = 1; i < length; ++i) {
    point = point << 6U | (static_cast<unsigned char>(text[i]) & 0x3FU);
  }
  return point;
}

// Whether `c` is one of Unicode's bidirectional controls (ALM, LRM, RLM,
// the embeddings, overrides and isolates and their ends), any of which can
// make the text around it read other than it is.
constexpr bool bidirectional_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// Whether `c` changes the order or the lines in which a terminal shows the
// text around it: a bidirectional control, or the line or paragraph
// separator.
constexpr bool reorders_or_breaks(char32_t c) {
  return bidirectional_control(c) || c == 0x2028 || c == 0x2029;
}

}  // namespace zufra
