/*
 * Shortens text by characters, not bytes, cutting just before a byte that starts one, so that no
 * UTF-8 sequence is split.
 */
#include "draw/layout.hpp"

#include <cassert>

namespace zufra {
namespace {

// The byte offset of character `n` of `text` (its size past the end).
std::size_t offset_of_character(std::string_view text, std::int64_t n) {
  std::int64_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted.
    if ((static_cast<unsigned char>(text[i]) & 0xC0U) == 0x80U) continue;
    if (seen++ == n) return i;
  }
  return text.size();
}

}  // namespace

std::string shortened_in_the_middle(std::string_view text, std::int64_t max_characters) {
  assert(max_characters >= 3);
  const std::int64_t count = character_count(text);
  if (count <= max_characters) return std::string(text);
  // The ellipsis takes one character and the tail any odd one: 48 gives 23 + 1 + 24.
  const std::int64_t head = (max_characters - 1) / 2;
  const std::int64_t tail = max_characters - 1 - head;
  return std::string(text.substr(0, offset_of_character(text, head))) + "\u2026" +
         std::string(text.substr(offset_of_character(text, count - tail)));
}

}  // namespace zufra
