/*
 * Pins the exact text the SVG helpers produce, from single numbers and escaped strings up to a
 * whole document that a writer appends to a caller's string.
 */
#include <gtest/gtest.h>

#include <string>

#include "draw/detail/svg_writer.hpp"

namespace zufra {
namespace {

TEST(SvgNumber, ShortFixedForms) {
  // At most two decimals, trailing zeros dropped: 0.125, an exact tie in binary, goes up to 0.13,
  // and -0.004 rounds to zero and must lose its sign.
  const struct {
    double value;
    const char* text;
  } cases[] = {{0, "0"},
               {-0.0, "0"},
               {3, "3"},
               {-2.5, "-2.5"},
               {0.125, "0.13"},
               {1.0 / 3, "0.33"},
               {-0.004, "0"},
               {1234567.891, "1234567.89"},
               {1e15, "1000000000000000"}};
  for (const auto& c : cases) {
    EXPECT_EQ(svg_number(c.value), c.text) << c.value;
  }
  EXPECT_EQ(svg_number(std::int64_t{-2251799813685248}), "-2251799813685248");
}

TEST(XmlEscaped, EscapesMarkupAndDropsWhatXmlForbids) {
  EXPECT_EQ(xml_escaped("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
  // Only the escape byte itself goes; the "[0m" after it is ordinary text and stays.
  EXPECT_EQ(xml_escaped(std::string("x\x01y\x1b[0m\tz\n", 10)), "xy[0m\tz\n");
  EXPECT_EQ(xml_escaped("caf\xc3\xa9"), "caf\xc3\xa9");  // UTF-8 passes
  // Bytes that are no character, and the two non-characters XML forbids.
  const std::string replacement = "\xef\xbf\xbd";
  EXPECT_EQ(xml_escaped("caf\xe9.dat"), "caf" + replacement + ".dat");
  // Malformed sequences cost one replacement per byte (overlong 2, surrogate 3, cut short 2), but
  // U+FFFE is well-formed UTF-8 and gets a single one.
  EXPECT_EQ(xml_escaped("\xc0\xaf|\xed\xa0\x80|\xef\xbf\xbe|\xe2\x82"),
            replacement + replacement + "|" + replacement + replacement + replacement + "|" +
                replacement + "|" + replacement + replacement);
}

TEST(SvgWriter, NestsAndClosesElements) {
  std::string out;
  SvgWriter svg(out, 20, 10);
  svg.open("g", {{"id", "cells"}, {"stroke-width", 0.5}});
  svg.element("rect", {{"x", std::int64_t{-3}}, {"width", 1.25}});
  svg.text_element("text", {{"x", std::int64_t{1}}}, "a < b");
  // The group is still open here, so finish must close it before the root.
  svg.finish();
  EXPECT_EQ(out,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"20\" "
            "height=\"10\" viewBox=\"0 0 20 10\">\n"
            "<g id=\"cells\" stroke-width=\"0.5\">\n"
            "<rect x=\"-3\" width=\"1.25\"/>\n"
            "<text x=\"1\">a &lt; b</text>\n"
            "</g>\n"
            "</svg>\n");
}

}  // namespace
}  // namespace zufra
