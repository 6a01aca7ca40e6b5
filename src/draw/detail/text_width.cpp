#include "draw/detail/text_width.hpp"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <vector>

#include "files/utf8.hpp"

namespace zufra {
namespace {

// Advances in em of U+0020 .. U+007E: the wider of DejaVu Sans 2.37 and
// Liberation Sans (hmtx over unitsPerEm, rounded up to the thousandth).
constexpr double ascii_advance[95] = {
    0.318, 0.401, 0.460, 0.838, 0.637, 0.951, 0.780, 0.275, 0.391, 0.391, 0.500, 0.838,
    0.318, 0.361, 0.318, 0.337, 0.637, 0.637, 0.637, 0.637, 0.637, 0.637, 0.637, 0.637,
    0.637, 0.637, 0.337, 0.337, 0.838, 0.838, 0.838, 0.557, 1.016, 0.685, 0.687, 0.723,
    0.771, 0.667, 0.611, 0.778, 0.752, 0.295, 0.500, 0.667, 0.558, 0.863, 0.749, 0.788,
    0.667, 0.788, 0.723, 0.667, 0.611, 0.732, 0.685, 0.989, 0.686, 0.667, 0.686, 0.391,
    0.337, 0.391, 0.838, 0.557, 0.500, 0.613, 0.635, 0.550, 0.635, 0.616, 0.353, 0.635,
    0.634, 0.278, 0.278, 0.580, 0.278, 0.975, 0.634, 0.612, 0.635, 0.635, 0.412, 0.521,
    0.393, 0.634, 0.592, 0.818, 0.592, 0.592, 0.525, 0.637, 0.337, 0.637, 0.838};

// The characters of the Basic Multilingual Plane wider than other_advance
// in either face, in runs of neighbours with the widest advance of each
// run, rounded up, in order of code point.
struct WideRun {
  char32_t first, last;
  double advance;
};
constexpr WideRun wide_runs[] = {
    {0x0152, 0x0152, 1.070}, {0x01C4, 0x01C6, 1.422}, {0x01F1, 0x01F3, 1.422},
    {0x01F6, 0x01F6, 1.113}, {0x02A4, 0x02A4, 1.058}, {0x0409, 0x040A, 1.094},
    {0x0416, 0x0416, 1.078}, {0x0428, 0x0429, 1.094}, {0x042E, 0x042E, 1.080},
    {0x0468, 0x0468, 1.160}, {0x047C, 0x047C, 1.180}, {0x0496, 0x0496, 1.078},
    {0x04A6, 0x04A6, 1.082}, {0x04C1, 0x04C1, 1.078}, {0x04DC, 0x04DC, 1.078},
    {0x0508, 0x0508, 1.072}, {0x050A, 0x050A, 1.113}, {0x0514, 0x0514, 1.169},
    {0x0518, 0x0518, 1.032}, {0x0520, 0x0520, 1.081}, {0x0522, 0x0522, 1.082},
    {0x0633, 0x0636, 1.221}, {0x0641, 0x0641, 1.037}, {0x069A, 0x069E, 1.221},
    {0x06A1, 0x06A6, 1.037}, {0x06AA, 0x06AA, 1.054}, {0x10DA, 0x10DA, 1.065},
    {0x142B, 0x142B, 1.090}, {0x142E, 0x142E, 1.117}, {0x14C9, 0x14CB, 1.070},
    {0x14CD, 0x14CD, 1.060}, {0x14DC, 0x14DE, 1.070}, {0x14E0, 0x14E0, 1.060},
    {0x14E2, 0x14E6, 1.084}, {0x14E8, 0x14E8, 1.084}, {0x151D, 0x1524, 1.141},
    {0x157E, 0x1584, 1.047}, {0x158E, 0x1590, 1.260}, {0x1593, 0x1594, 1.260},
    {0x1596, 0x1596, 1.073}, {0x166F, 0x1676, 1.633}, {0x1684, 0x1685, 1.370},
    {0x1689, 0x168A, 1.370}, {0x168E, 0x168F, 1.379}, {0x1693, 0x1694, 1.370},
    {0x1698, 0x1699, 1.205}, {0x1F2A, 0x1F2B, 1.089}, {0x1F2D, 0x1F2D, 1.051},
    {0x1F4A, 0x1F4B, 1.100}, {0x1F6A, 0x1F6B, 1.096}, {0x1F9A, 0x1F9B, 1.089},
    {0x1F9D, 0x1F9D, 1.051}, {0x1FAA, 0x1FAB, 1.096}, {0x2030, 0x2031, 1.736},
    {0x20A7, 0x20A8, 1.273}, {0x20AF, 0x20AF, 1.273}, {0x2103, 0x2103, 1.124},
    {0x2106, 0x2106, 1.067}, {0x2116, 0x2116, 1.073}, {0x2121, 0x2121, 1.075},
    {0x2133, 0x2133, 1.070}, {0x213B, 0x213B, 1.194}, {0x2152, 0x2152, 1.371},
    {0x2166, 0x2167, 1.317}, {0x216B, 0x216B, 1.132}, {0x2177, 0x2177, 1.171},
    {0x2180, 0x2180, 1.246}, {0x2182, 0x2182, 1.246}, {0x222D, 0x222D, 1.058},
    {0x2230, 0x2230, 1.058}, {0x226A, 0x226B, 1.047}, {0x22D8, 0x22D9, 1.423},
    {0x2324, 0x2328, 1.444}, {0x232B, 0x232B, 1.415}, {0x2387, 0x2387, 1.153},
    {0x25EF, 0x25EF, 1.120}, {0x260E, 0x260F, 1.251}, {0x2639, 0x263B, 1.053},
    {0x26A3, 0x26A4, 1.175}, {0x27F4, 0x27FF, 1.434}, {0x2A0C, 0x2A0C, 1.326},
    {0x2B24, 0x2B24, 1.120}, {0x2C72, 0x2C72, 1.128}, {0xA64C, 0xA64C, 1.180},
    {0xA654, 0xA654, 1.080}, {0xA662, 0xA662, 1.063}, {0xA664, 0xA664, 1.067},
    {0xA666, 0xA666, 1.179}, {0xA66C, 0xA66C, 1.358}, {0xA698, 0xA698, 1.358},
    {0xA732, 0xA732, 1.250}, {0xA734, 0xA734, 1.204}, {0xA736, 0xA736, 1.143},
    {0xA74E, 0xA74E, 1.358}, {0xA7FF, 0xA7FF, 1.200}, {0xF40A, 0xF40A, 1.169},
    {0xFB13, 0xFB17, 1.530}, {0xFB6A, 0xFB6B, 1.037}, {0xFB6E, 0xFB6F, 1.037},
    {0xFEB1, 0xFEB2, 1.275}, {0xFEB5, 0xFEB6, 1.275}, {0xFEB9, 0xFEBA, 1.226},
    {0xFEBD, 0xFEBE, 1.226}, {0xFED1, 0xFED2, 1.037}};
// Every other character: at most this in either face (U+FFFD is 1.026 em
// in DejaVu Sans).
constexpr double other_advance = 1.03;

constexpr std::string_view replacement = "\xEF\xBF\xBD";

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
  const char32_t c = utf8_code_point(text, length);
  const WideRun* const run =
      std::lower_bound(std::begin(wide_runs), std::end(wide_runs), c,
                       [](const WideRun& r, char32_t value) { return r.last < value; });
  return run != std::end(wide_runs) && run->first <= c ? run->advance : other_advance;
}

}  // namespace

std::string displayable(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  std::size_t marks = 0;  // combining marks in a row just before
  while (!bytes.empty()) {
    const std::size_t length = utf8_length(bytes);
    const char32_t c = length == 0 ? 0xFFFD : utf8_code_point(bytes, length);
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
