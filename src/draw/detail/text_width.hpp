#pragma once
// Sizes of text in a picture, without fonts: from a table of the widest
// advance of each character in the common sans-serif faces renderers pick
// (DejaVu Sans, Liberation Sans), so that a canvas sized from them clips
// nothing.

#include <string>
#include <string_view>

namespace zufra {

// `bytes` as the picture shows them: well-formed UTF-8 characters as they
// are, every control character (C0, DEL, C1), bidirectional control
// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and byte
// that is no character as U+FFFD, so that a name reads in the order of its
// bytes; of a run of combining marks the first two, and one U+FFFD for the
// rest, so that a name stays on its line.
std::string displayable(std::string_view bytes);

// The width of displayable `text` at `font_size` pixels: per character of
// the Basic Multilingual Plane at least the wider of DejaVu Sans's and
// Liberation Sans's advances (exactly, rounded up to the thousandth of an
// em, for ASCII), 1.03 em for those narrower than that and beyond the plane
// (U+FFFD and the ellipsis among them).
double text_width(std::string_view text, double font_size);

// Displayable `text` cut to at most `max_width` pixels at `font_size` by
// replacing its middle with "…", so that both ends stay readable.
std::string shortened_to_width(std::string_view text, double font_size, double max_width);

}  // namespace zufra
