#pragma once
// Sizes of text in a picture, without fonts: from a table of the widest
// advance of each character in the common sans-serif faces renderers pick
// (DejaVu Sans, Liberation Sans), so that a canvas sized from them clips
// nothing.

#include <string>
#include <string_view>

namespace zufra {

// `bytes` as the picture shows them: well-formed UTF-8 characters as they
// are, every control character (C0, DEL, C1) and every byte that is no
// character as U+FFFD.
std::string displayable(std::string_view bytes);

// The width of displayable `text` at `font_size` pixels: per ASCII
// character the wider of DejaVu Sans's and Liberation Sans's advances, per
// other character 1.03 em (U+FFFD and the ellipsis among them).
double text_width(std::string_view text, double font_size);

// Displayable `text` cut to at most `max_width` pixels at `font_size` by
// replacing its middle with "…", so that both ends stay readable.
std::string shortened_to_width(std::string_view text, double font_size, double max_width);

}  // namespace zufra
