/*
 * Pins the exact wording of the messages the tool prints and checks the UTF-8 decoding against a
 * second decoder. The message tests fill in an error, a failed write, a byte or a file name and
 * compare the whole text, so any change of wording shows up here. The decoder test feeds the same
 * bytes to `reference_utf8` and to `utf8_length` and `utf8_code_point`, first exhaustively, then
 * at random. The code point is asked for only once a non-zero length has been agreed on.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include <random>
#include <string>

#include "files/messages.hpp"
#include "files/utf8.hpp"

namespace zufra {
namespace {

TEST(Messages, NameFilePositionExpectationAndCommand) {
  TraceError bad;
  bad.kind = TraceErrorKind::bad_command;
  bad.expected = Expected::command;
  bad.where = Position{3, 7};
  bad.command = 2;
  bad.announced = 5;
  bad.byte = 't';
  EXPECT_EQ(describe(bad, "zufra.dat").view(),
            "zufra.dat:3:7: FAIL: unknown command 't', expected T, K or L, command 2 of 5");

  // `where` stays unset, and the text then has no line and column. Command 4 is the one cut short,
  // so 3 of 9 count as read.
  TraceError end;
  end.kind = TraceErrorKind::unexpected_end;
  end.expected = Expected::distance;
  end.command = 4;
  end.announced = 9;
  EXPECT_EQ(describe(end, "zufra.dat").view(),
            "zufra.dat: unexpected end of file, expected a distance after T "
            "(3 of 9 commands read), command 4 of 9");

  TraceError full;
  full.kind = TraceErrorKind::store_full;
  full.orientation = Orientation::vertical;
  full.where = Position{300002, 1};
  full.command = 300001;
  full.announced = 300001;
  EXPECT_EQ(describe(full, "zufra.dat").view(),
            "zufra.dat:300002:1: more than 300000 vertical moves, command 300001 of 300001");

  // With `command` left at its default the text ends without a "command k of n" part.
  TraceError count;
  count.kind = TraceErrorKind::bad_number;
  count.where = Position{1, 1};
  count.byte = '-';
  EXPECT_EQ(describe(count, "zufra.dat").view(),
            "zufra.dat:1:1: expected the command count (an unsigned decimal), found '-'");
}

TEST(Messages, NameTheStepOfAFailedWrite) {
  // The reasons after the colon are the C library's texts for the errno values; the `appeared`
  // text carries none.
  const struct {
    WriteFailure failure;
    const char* text;
  } cases[] = {
      {{WriteFailure::Step::open, EISDIR}, "zufra.rez: cannot open for writing: Is a directory"},
      {{WriteFailure::Step::write, ENOSPC}, "zufra.rez: write failed: No space left on device"},
      {{WriteFailure::Step::replace, EBUSY}, "zufra.rez: cannot replace: Device or resource busy"},
      {{WriteFailure::Step::appeared, EEXIST},
       "zufra.rez: created by another process meanwhile; kept as it is"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.failure, "zufra.rez").view(), c.text);
}

TEST(Messages, ShowUnprintableBytesAsEscapes) {
  EXPECT_EQ(printable_byte('x').view(), "'x'");
  EXPECT_EQ(printable_byte(0).view(), "'\\x00'");
  EXPECT_EQ(printable_byte('\n').view(), "'\\x0a'");
  EXPECT_EQ(printable_byte(' ').view(), "'\\x20'");
  EXPECT_EQ(printable_byte('\'').view(), "'\\x27'");
  EXPECT_EQ(printable_byte(0xff).view(), "'\\xff'");
  EXPECT_EQ(printable_byte(0x1b).view(), "'\\x1b'");  // no terminal escape reaches the message
}

// File names: characters as they are; controls, backslashes, bytes that
// are no character, and the characters that reorder or break the line a
// terminal shows (bidirectional controls, line and paragraph separators) as
// \xHH.
TEST(Messages, ShowNamesWithoutControlsOrBrokenCharacters) {
  // A hex escape in a literal takes in every hex digit that follows it, so a new case needs a
  // split literal if such a digit comes next.
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"walk.dat", "walk.dat"},
      {"my walk's file.dat", "my walk's file.dat"},
      {"caf\xc3\xa9.dat", "caf\xc3\xa9.dat"},
      {"caf\xe9.dat", "caf\\xe9.dat"},
      {"a\nzufra: forged", "a\\x0azufra: forged"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"back\\slash", "back\\x5cslash"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x80", "c1 \\xc2\\x80"},
      {"c1 \xc2\x9b", "c1 \\xc2\\x9b"},
      {"c1 \xc2\x9f", "c1 \\xc2\\x9f"},
      {"nbsp \xc2\xa0", "nbsp \xc2\xa0"},
      {"cut \xe2\x82", "cut \\xe2\\x82"},
      {"rlo \xe2\x80\xaetxt.exe", "rlo \\xe2\\x80\\xaetxt.exe"},
      {"lre \xe2\x80\xaa lro \xe2\x80\xad pdf \xe2\x80\xac",
       "lre \\xe2\\x80\\xaa lro \\xe2\\x80\\xad pdf \\xe2\\x80\\xac"},
      {"lrm \xe2\x80\x8e rlm \xe2\x80\x8f", "lrm \\xe2\\x80\\x8e rlm \\xe2\\x80\\x8f"},
      {"lri \xe2\x81\xa6 pdi \xe2\x81\xa9", "lri \\xe2\\x81\\xa6 pdi \\xe2\\x81\\xa9"},
      {"alm \xd8\x9c", "alm \\xd8\\x9c"},
      {"ls \xe2\x80\xa8zufra: forged", "ls \\xe2\\x80\\xa8zufra: forged"},
      {"ps \xe2\x80\xa9", "ps \\xe2\\x80\\xa9"},
      // Their neighbours are ordinary characters.
      {"zwj \xe2\x80\x8d \xe2\x80\xaf \xe2\x81\xa5 \xe2\x81\xaa \xd8\x9b",
       "zwj \xe2\x80\x8d \xe2\x80\xaf \xe2\x81\xa5 \xe2\x81\xaa \xd8\x9b"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable_name(c.name).view(), c.shown) << c.name;
}

// A plain decoder from the definition: the code point, then whether it is
// in range, not a surrogate and in its shortest form; the length, 0 for no
// character.
struct Decoded {
  // A zero length marks a refusal, which is what `return {}` gives.
  std::size_t length = 0;
  std::uint32_t point = 0;
};
// `bytes` must not be empty, as the lead byte is read unchecked.
Decoded reference_utf8(const std::string& bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  std::uint32_t point = 0;
  if (lead < 0x80) return {1, lead};
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    point = lead & 0x1FU;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    point = lead & 0x0FU;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    point = lead & 0x07U;
  } else {
    // Continuation bytes 80 to BF and the bytes F8 to FF cannot lead a character.
    return {};
  }
  // Checked before the loop, which would otherwise index past a cut-off sequence.
  if (bytes.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return {};
    // Each continuation byte adds six bits: C3 A9 starts at 3 and gives 3 << 6 | 0x29 = 0xE9.
    point = point << 6 | (next & 0x3FU);
  }
  // Refuses overlong forms: C0 80 decodes to 0, below 0x80. ED A0 80 gives the surrogate 0xD800,
  // and F4 90 80 80 gives 0x110000, past the last code point.
  const std::uint32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (point < shortest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return {};
  return {length, point};
}

// Lengths and code points on every sequence of up to three bytes, and on
// seeded random ones of four.
void expect_decoded_alike(const std::string& bytes) {
  const Decoded reference = reference_utf8(bytes);
  const std::size_t length = utf8_length(bytes);
  // A failed ASSERT leaves only this helper; the caller's loop goes on.
  ASSERT_EQ(length, reference.length) << testing::PrintToString(bytes);
  if (length != 0) {
    ASSERT_EQ(static_cast<std::uint32_t>(utf8_code_point(bytes, length)), reference.point)
        << testing::PrintToString(bytes);
  }
}

TEST(Utf8, MatchesAPlainDecoder) {
  std::string bytes;
  for (std::uint32_t n = 0; n < (1U << 24); ++n) {
    bytes = {static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
    expect_decoded_alike(bytes);
    bytes.resize(2);
    // The first two bytes stay the same for 256 values of `n`, so each pair is checked once, when
    // the low byte is 0.
    if ((n & 0xFF) == 0) expect_decoded_alike(bytes);
  }
  // A fixed seed repeats the same draws in every run, so a failure can be reproduced.
  std::mt19937 random(2026);
  for (int i = 0; i < 2'000'000; ++i) {
    const auto n = static_cast<std::uint32_t>(random());
    // Leads of four-byte forms, so that most draws test them.
    bytes = {static_cast<char>(0xF0 | (n >> 24 & 0x0F)), static_cast<char>(n >> 16),
             static_cast<char>(n >> 8), static_cast<char>(n)};
    // Makes the second byte a continuation in every other round; left to chance, few draws would
    // get past it.
    if (i % 2 == 0) bytes[1] = static_cast<char>(0x80 | (bytes[1] & 0x3F));
    expect_decoded_alike(bytes);
  }
  // Tested apart, since `reference_utf8` cannot take an empty string.
  EXPECT_EQ(utf8_length(""), 0U);
}

}  // namespace
}  // namespace zufra
