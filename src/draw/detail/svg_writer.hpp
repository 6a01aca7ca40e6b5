#pragma once
// Writes an SVG 1.1 document into a string: elements with attributes,
// numbers in a short fixed form, text escaped for XML.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace zufra {

// A number in an attribute: integers as they are, others with at most two
// decimals (trailing zeros dropped), so that coordinates stay short.
std::string svg_number(double value);
std::string svg_number(std::int64_t value);

// Text with &, <, > and the quotes escaped, every control byte that XML 1.0
// does not allow (all but tab and line end) dropped, and every byte that is
// not part of a well-formed UTF-8 character, and U+FFFE and U+FFFF, replaced
// by U+FFFD: well-formed XML whatever the bytes.
std::string xml_escaped(std::string_view text);

class SvgWriter {
 public:
  using Value = std::variant<std::string_view, double, std::int64_t>;
  struct Attribute {
    std::string_view name;
    Value value;
  };

  // Starts the document: width and height in pixels, and the viewBox
  // (0, 0, width, height).
  SvgWriter(std::string& out, std::int64_t width, std::int64_t height);

  // <name attributes.../>
  void element(std::string_view name, std::initializer_list<Attribute> attributes);
  // <name attributes...> ... </name>: open, then close once the content is
  // written.
  void open(std::string_view name, std::initializer_list<Attribute> attributes);
  void close();
  // <name attributes...>text</name>, the text escaped.
  void text_element(std::string_view name, std::initializer_list<Attribute> attributes,
                    std::string_view text);
  // Ends the document, closing whatever is open. Nothing may follow.
  void finish();

 private:
  void start_tag(std::string_view name, std::initializer_list<Attribute> attributes);

  std::string& out_;
  std::string open_[16];
  int depth_ = 0;
};

}  // namespace zufra
