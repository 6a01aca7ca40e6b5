#include <gtest/gtest.h>

#include <cerrno>

#include "app/messages.hpp"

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
  EXPECT_EQ(describe(bad, "zufra.dat"),
            "zufra.dat:3:7: FAIL: unknown command 't', expected T, K or L, command 2 of 5");

  TraceError end;
  end.kind = TraceErrorKind::unexpected_end;
  end.expected = Expected::distance;
  end.command = 4;
  end.announced = 9;
  EXPECT_EQ(describe(end, "zufra.dat"),
            "zufra.dat: unexpected end of file, expected a distance after T "
            "(3 of 9 commands read), command 4 of 9");

  TraceError full;
  full.kind = TraceErrorKind::store_full;
  full.orientation = Orientation::vertical;
  full.where = Position{300002, 1};
  full.command = 300001;
  full.announced = 300001;
  EXPECT_EQ(describe(full, "zufra.dat"),
            "zufra.dat:300002:1: more than 300000 vertical moves, command 300001 of 300001");

  TraceError count;
  count.kind = TraceErrorKind::bad_number;
  count.where = Position{1, 1};
  count.byte = '-';
  EXPECT_EQ(describe(count, "zufra.dat"),
            "zufra.dat:1:1: expected the command count (an unsigned decimal), found '-'");
}

TEST(Messages, NameTheStepOfAFailedWrite) {
  const struct {
    WriteFailure failure;
    const char* text;
  } cases[] = {
      {{WriteFailure::Step::open, EISDIR}, "zufra.rez: cannot open for writing: Is a directory"},
      {{WriteFailure::Step::write, ENOSPC}, "zufra.rez: write failed: No space left on device"},
      {{WriteFailure::Step::replace, EBUSY}, "zufra.rez: cannot replace: Device or resource busy"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.failure, "zufra.rez"), c.text);
}

TEST(Messages, ShowUnprintableBytesAsEscapes) {
  EXPECT_EQ(printable_byte('x'), "'x'");
  EXPECT_EQ(printable_byte(0), "'\\x00'");
  EXPECT_EQ(printable_byte('\n'), "'\\x0a'");
  EXPECT_EQ(printable_byte(' '), "'\\x20'");
  EXPECT_EQ(printable_byte('\''), "'\\x27'");
  EXPECT_EQ(printable_byte(0xff), "'\\xff'");
  EXPECT_EQ(printable_byte(0x1b), "'\\x1b'");  // no terminal escape reaches the message
}

}  // namespace
}  // namespace zufra
