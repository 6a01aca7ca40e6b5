/*
 * Writes an SVG document as text, appended to out_ in call order. The constructor writes the XML
 * declaration and opens the root element; open and close then nest elements through a stack of
 * names, and finish closes what is still open. Attribute values and text pass through the number
 * and escaping functions here, but element and attribute names are written as given, so they must
 * already be valid XML.
 */
#include "draw/detail/svg_writer.hpp"

#include <cassert>
#include <charconv>
#include <cmath>

#include "files/utf8.hpp"

namespace zufra {

std::string svg_number(std::int64_t value) { return std::to_string(value); }

std::string svg_number(double value) {
  const double rounded = std::round(value * 100) / 100;
  // Whole values print without a point, and the bound keeps the cast within 64 bits. A small
  // negative such as -0.001 rounds to minus zero and prints as 0 here.
  if (rounded == std::floor(rounded) && std::fabs(rounded) < 9e15) {
    return std::to_string(static_cast<std::int64_t>(rounded));
  }
  char text[64];
  const auto [end, ec] =
      std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, 2);
  std::string_view digits(text, static_cast<std::size_t>(end - text));
  while (digits.back() == '0') digits.remove_suffix(1);
  // The point stops the loop above before it reaches zeros of the whole part: 2.50 ends as 2.5,
  // and 9000000000000000.00 loses only its fraction.
  if (digits.back() == '.') digits.remove_suffix(1);
  return std::string(digits == "-0" ? "0" : digits);
}

std::string xml_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    // Printable ASCII but the five escaped, as path data is, straight through.
    std::size_t plain = 0;
    while (plain < text.size()) {
      const auto byte = static_cast<unsigned char>(text[plain]);
      if (byte < 0x20 || byte >= 0x7F || byte == '&' || byte == '<' || byte == '>' || byte == '"' ||
          byte == '\'') {
        break;
      }
      ++plain;
    }
    out += text.substr(0, plain);
    text.remove_prefix(plain);
    if (text.empty()) break;
    const std::size_t length = utf8_length(text);
    const char c = text.front();
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // the replacement character, for a byte that is no character
      // Skipping a single byte lets a valid character right after a bad one survive.
      text.remove_prefix(1);
      continue;
    }
    const std::string_view character = text.substr(0, length);
    text.remove_prefix(length);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      // Multi-byte characters land here by their lead byte, which must be compared unsigned: where
      // char is signed it would be negative and the character dropped. Other control characters
      // vanish without a replacement, carriage return included, so a CR LF pair becomes a lone LF.
      default:
        // XML 1.0 allows no control character but tab and line ends, and
        // neither U+FFFE nor U+FFFF.
        if (character == "\xEF\xBF\xBE" || character == "\xEF\xBF\xBF") {
          out += "\xEF\xBF\xBD";
        } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') {
          out += character;
        }
    }
  }
  return out;
}

SvgWriter::SvgWriter(std::string& out, std::int64_t width, std::int64_t height) : out_(out) {
  out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string w = svg_number(width);
  const std::string h = svg_number(height);
  // The viewBox repeats the width and height, so one unit of drawing is one pixel at natural size.
  // Its joined string is a temporary that lives until open returns, by which time it has been
  // written out.
  open("svg", {{"xmlns", std::string_view("http://www.w3.org/2000/svg")},
               {"version", std::string_view("1.1")},
               {"width", width},
               {"height", height},
               {"viewBox", std::string_view("0 0 " + w + " " + h)}});
}

// Leaves the tag unfinished, so that each caller can end it as an empty element or as one with
// content.
void SvgWriter::start_tag(std::string_view name, std::initializer_list<Attribute> attributes) {
  out_ += '<';
  out_ += name;
  for (const Attribute& a : attributes) {
    out_ += ' ';
    out_ += a.name;
    out_ += "=\"";
    if (const auto* text = std::get_if<std::string_view>(&a.value)) {
      out_ += xml_escaped(*text);
    } else if (const auto* real = std::get_if<double>(&a.value)) {
      out_ += svg_number(*real);
    } else {
      out_ += svg_number(std::get<std::int64_t>(a.value));
    }
    out_ += '"';
  }
}

void SvgWriter::element(std::string_view name, std::initializer_list<Attribute> attributes) {
  start_tag(name, attributes);
  out_ += "/>\n";
}

void SvgWriter::open(std::string_view name, std::initializer_list<Attribute> attributes) {
  // Nesting is bounded by the fixed size of open_.
  assert(depth_ < static_cast<int>(std::size(open_)));
  start_tag(name, attributes);
  out_ += ">\n";
  open_[depth_++] = std::string(name);
}

void SvgWriter::close() {
  assert(depth_ > 0);
  out_ += "</";
  out_ += open_[--depth_];
  out_ += ">\n";
}

void SvgWriter::text_element(std::string_view name, std::initializer_list<Attribute> attributes,
                             std::string_view text) {
  start_tag(name, attributes);
  // No newline goes between the tags and the text, as it would become part of the content.
  out_ += '>';
  out_ += xml_escaped(text);
  out_ += "</";
  out_ += name;
  out_ += ">\n";
}

void SvgWriter::finish() {
  while (depth_ > 0) close();
}

}  // namespace zufra
