#include "draw/text_width.hpp"

#include <cassert>
#include <vector>

#include "files/utf8.hpp"

namespace zufra {
namespace {

// Advances in em of U+0020 .. U+007E: the wider of DejaVu Sans 2.37 and
// Liberation Sans 2.1.5 (hmtx over unitsPerEm, rounded up).
constexpr double ascii_advance[95] = {
    0.318, 0.401, 0.460, 0.838, 0.636, 0.950, 0.780, 0.275, 0.390, 0.390, 0.500, 0.838,
    0.318, 0.361, 0.318, 0.337, 0.636, 0.636, 0.636, 0.636, 0.636, 0.636, 0.636, 0.636,
    0.636, 0.636, 0.337, 0.337, 0.838, 0.838, 0.838, 0.556, 1.015, 0.684, 0.686, 0.722,
    0.770, 0.667, 0.611, 0.778, 0.752, 0.295, 0.500, 0.667, 0.557, 0.863, 0.748, 0.787,
    0.667, 0.787, 0.722, 0.667, 0.611, 0.732, 0.684, 0.989, 0.685, 0.667, 0.685, 0.390,
    0.337, 0.390, 0.838, 0.556, 0.500, 0.613, 0.635, 0.550, 0.635, 0.615, 0.352, 0.635,
    0.634, 0.278, 0.278, 0.579, 0.278, 0.974, 0.634, 0.612, 0.635, 0.635, 0.411, 0.521,
    0.392, 0.634, 0.592, 0.818, 0.592, 0.592, 0.525, 0.636, 0.337, 0.636, 0.838};
constexpr double other_advance = 1.03;

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The code point of the well-formed UTF-8 character `character`.
char32_t code_point(std::string_view character) {
  const auto byte = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(character[i]));
  };
  switch (character.size()) {
    case 1:
      return byte(0);
    case 2:
      return (byte(0) & 0x1FU) << 6U | (byte(1) & 0x3FU);
    case 3:
      return (byte(0) & 0x0FU) << 12U | (byte(1) & 0x3FU) << 6U | (byte(2) & 0x3FU);
    default:
      return (byte(0) & 0x07U) << 18U | (byte(1) & 0x3FU) << 12U | (byte(2) & 0x3FU) << 6U |
             (byte(3) & 0x3FU);
  }
}

// The controls that reorder text: marks, embeddings, overrides and
// isolates, any of which can make a name read other than it is.
bool bidirectional_control(char32_t c) {
  return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The blocks of combining marks that stack on the character before them.
bool combining(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) ||
         (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Combining marks kept on one character, so that a name stays on its line:
// the rest of a longer run is one U+FFFD.
constexpr std::size_t max_marks_in_a_row = 2;

// The advance in em of the character `text` starts with, `length` bytes.
double advance(std::string_view text, std::size_t length) {
  const auto byte = static_cast<unsigned char>(text.front());
  if (length == 1 && byte >= 0x20 && byte < 0x7F) return ascii_advance[byte - 0x20];
  return other_advance;
}

}  // namespace

std::string displayable(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  std::size_t marks = 0;  // combining marks in a row just before
  while (!bytes.empty()) {
    const std::size_t length = utf8_length(bytes);
    const char32_t c = length == 0 ? 0xFFFD : code_point(bytes.substr(0, length));
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    // Nor U+FFFE and U+FFFF, which XML does not allow.
    const bool noncharacter = c == 0xFFFE || c == 0xFFFF;
    const bool mark = combining(c);
    marks = mark ? marks + 1 : 0;
    // The first mark past the limit stands for the whole rest of the run.
    const bool replaced = length == 0 || control || noncharacter || bidirectional_control(c) ||
                          marks == max_marks_in_a_row + 1;
    if (replaced) {
      shown += replacement;
    } else if (marks <= max_marks_in_a_row) {
      shown += bytes.substr(0, length);
    }
    bytes.remove_prefix(length == 0 ? 1 : length);
  }
  return shown;
}

double text_width(std::string_view text, double font_size) {
  double ems = 0;
  while (!text.empty()) {
    const std::size_t length = utf8_length(text);
    ems += length == 0 ? other_advance : advance(text, length);
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return ems * font_size;
}

std::string shortened_to_width(std::string_view text, double font_size, double max_width) {
  if (text_width(text, font_size) <= max_width) return std::string(text);
  // The characters, and how wide each is.
  std::vector<std::string_view> characters;
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t length = std::max<std::size_t>(1, utf8_length(rest));
    characters.push_back(rest.substr(0, length));
    rest.remove_prefix(length);
  }
  const double ellipsis = text_width("\u2026", font_size);
  // Characters from both ends in turn while they fit beside the ellipsis.
  double used = ellipsis;
  std::size_t head = 0;
  std::size_t tail = 0;
  for (bool from_head = true; head + tail < characters.size(); from_head = !from_head) {
    const std::string_view next =
        from_head ? characters[head] : characters[characters.size() - 1 - tail];
    const double width = text_width(next, font_size);
    if (used + width > max_width) break;
    used += width;
    (from_head ? head : tail) += 1;
  }
  std::string shortened;
  for (std::size_t i = 0; i < head; ++i) shortened += characters[i];
  shortened += "\u2026";
  for (std::size_t i = characters.size() - tail; i < characters.size(); ++i) {
    shortened += characters[i];
  }
  return shortened;
}

}  // namespace zufra
