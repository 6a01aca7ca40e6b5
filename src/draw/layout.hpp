#pragma once
// Sizes of text in a picture, estimated without fonts: wide enough for any
// common sans-serif face, so that a canvas sized from them clips nothing.

#include <cstdint>
#include <string>
#include <string_view>

namespace zufra {

// Characters in UTF-8 text: its bytes that start one.
constexpr std::int64_t character_count(std::string_view text) {
  std::int64_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
  return count;
}

// The width of `text` at `font_size` pixels: 0.62 em a character, above the
// average advance of sans-serif faces (about 0.5 em) and at the widest
// ASCII letters and digits of the common ones.
constexpr double text_width(std::string_view text, double font_size) {
  return 0.62 * font_size * static_cast<double>(character_count(text));
}

// `text` cut to at most `max_characters` (at least 3) characters by
// replacing its middle with "…", so that both ends stay readable.
std::string shortened_in_the_middle(std::string_view text, std::int64_t max_characters);

}  // namespace zufra
