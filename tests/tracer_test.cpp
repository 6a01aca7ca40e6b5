#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "reference_reader.hpp"
#include "walk/tracer.hpp"

namespace zufra {
namespace {

// Holds the runs of the latest trace. The tests compare whole stores with the expected runs, so
// anything kept from an earlier input would show up as a mismatch.
RunStores stores;
// The same walk traced byte by byte, to compare with.
RunStores bytewise;

// Every table runs with these chunk sizes, so that each number, letter and
// white-space stretch also arrives split across refills.
constexpr std::size_t chunk_sizes[] = {1, 3, 1U << 16};

std::optional<TraceError> trace_text(std::string_view text, std::size_t chunk) {
  return testing::trace_text(stores, text, chunk);
}

template <Run R>
std::vector<R> runs_of(const RunStore<R>& store) {
  const auto runs = store.runs();
  // The copy lets EXPECT_EQ check the number and order of the runs as well as their values.
  return {runs.begin(), runs.end()};
}
std::vector<HorizontalRun> horizontal() { return runs_of(stores.horizontal); }
std::vector<VerticalRun> vertical() { return runs_of(stores.vertical); }

// One input that must trace without error, and all the runs it must leave. Horizontal runs are
// written as row, first column, last column; vertical ones name their fields because last_row
// comes before first_row.
struct TraceCase {
  const char* name;
  // A std::string and not a C string, because one case carries a zero byte in the middle.
  std::string text;
  std::vector<HorizontalRun> horizontal;
  std::vector<VerticalRun> vertical;
};

TEST(Tracer, AppendsOneRunPerMove) {
  using std::string_literals::operator""s;
  // A move covers the cells it enters, not the one it starts on: in the worked example T 5 from
  // column 0 gives columns 1 to 5, then K and T 2 give rows 1 to 2 of column 5. Non-empty runs
  // list the lower end as first whichever way the walk goes, so KKT3 gives -3 to -1. A zero
  // distance still adds a run, with first 1 and last 0.
  const TraceCase cases[] = {
      {"count zero", "0", {}, {}},
      {"count zero ignores what follows", "0\nT 5\n", {}, {}},
      {"worked example",
       "3\nT 5\nK\nT 2\n",
       {{0, 1, 5}},
       {{.column = 5, .last_row = 2, .first_row = 1}}},
      {"zero distance is an empty run", "2 T 0 T 0", {{0, 1, 0}, {0, 1, 0}}, {}},
      {"all four headings back to the start",
       "7 T1 K T1 K T1 K T1",
       {{0, 1, 1}, {1, 0, 0}},
       {{.column = 1, .last_row = 1, .first_row = 1},
        {.column = 0, .last_row = 0, .first_row = 0}}},
      {"four K turns are no turn", "5 K K K K T 2", {{0, 1, 2}}, {}},
      {"K then L is no turn", "3 K L T 2", {{0, 1, 2}}, {}},
      {"L turns towards falling y",
       "2 L T 3",
       {},
       {{.column = 0, .last_row = -1, .first_row = -3}}},
      {"letters run together", "3 KKT3", {{0, -3, -1}}, {}},
      {"a number ends at a letter", "2 T3K", {{0, 1, 3}}, {}},
      {"plus signs and leading zeros", "+2 T +007 K", {{0, 1, 7}}, {}},
      {"largest distance", "1 T 4294967295", {{0, 1, 4294967295}}, {}},
      {"every white-space byte", " \t2\r\n\vT\f5\n\nK", {{0, 1, 5}}, {}},
      {"touching moves stay separate runs", "2 T 3 T 2", {{0, 1, 3}, {0, 4, 5}}, {}},
      {"nothing after the last command is read", "1 T 1 x\0?? T 5"s, {{0, 1, 1}}, {}},
      {"the input may end right after a number", "1 T 12", {{0, 1, 12}}, {}},
      {"long runs of spaces",
       "2" + std::string(20, ' ') + "T" + std::string(17, ' ') + "5 \n" + std::string(9, ' ') +
           "K" + std::string(30, ' '),
       {{0, 1, 5}},
       {}},
      {"many leading zeros", "1 T " + std::string(29, '0') + "7", {{0, 1, 7}}, {}},
      {"zeros alone", "2 T " + std::string(16, '0') + " T 00000000", {{0, 1, 0}, {0, 1, 0}}, {}},
  };
  for (const TraceCase& c : cases) {
    for (const std::size_t chunk : chunk_sizes) {
      SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
      const auto error = trace_text(c.text, chunk);
      // The message is evaluated only when the assertion fails, so error holds a value wherever it
      // is dereferenced here.
      ASSERT_FALSE(error.has_value()) << "kind " << static_cast<int>(error->kind);
      EXPECT_EQ(horizontal(), c.horizontal);
      EXPECT_EQ(vertical(), c.vertical);
    }
  }
}

// One faulty input and the error it must give, field by field.
struct ErrorCase {
  std::string text;
  TraceErrorKind kind;
  Expected expected;
  std::optional<Position> where;  // none: at the end of input
  // Counts from 1, and is 0 while the count itself is being read. In "3 T 1 K" two commands are
  // complete and the third is awaited when the input ends, so it is 3.
  std::uint64_t command;
  // The count at the head of the input, or 0 when the fault lies in that count.
  std::uint32_t announced;
  unsigned char byte;
};

TEST(Tracer, ReportsWhereAndWhatForEveryFault) {
  using K = TraceErrorKind;
  using E = Expected;
  using std::string_literals::operator""s;
  const std::optional<Position> at_end;
  const ErrorCase cases[] = {
      {"", K::unexpected_end, E::count, at_end, 0, 0, 0},
      {"  \n\t", K::unexpected_end, E::count, at_end, 0, 0, 0},
      {"+", K::unexpected_end, E::count, at_end, 0, 0, 0},
      {"-1 T 5", K::bad_number, E::count, Position{1, 1}, 0, 0, '-'},
      {"x", K::bad_number, E::count, Position{1, 1}, 0, 0, 'x'},
      {"\n +x", K::bad_number, E::count, Position{2, 3}, 0, 0, 'x'},
      {"4294967296 K", K::number_too_large, E::count, Position{1, 1}, 0, 0, 0},
      {"  99999999999999999999999", K::number_too_large, E::count, Position{1, 3}, 0, 0, 0},
      {"2\nT 5\nt 3", K::bad_command, E::command, Position{3, 1}, 2, 2, 't'},
      {"1 k", K::bad_command, E::command, Position{1, 3}, 1, 1, 'k'},
      {"1 l", K::bad_command, E::command, Position{1, 3}, 1, 1, 'l'},
      {"1  5", K::bad_command, E::command, Position{1, 4}, 1, 1, '5'},
      {"2 K\n\0"s, K::bad_command, E::command, Position{2, 1}, 2, 2, 0},
      {"1 \xff", K::bad_command, E::command, Position{1, 3}, 1, 1, 0xff},
      {"1 T -5", K::bad_number, E::distance, Position{1, 5}, 1, 1, '-'},
      {"1 T K", K::bad_number, E::distance, Position{1, 5}, 1, 1, 'K'},
      {"1 T +\n", K::bad_number, E::distance, Position{1, 6}, 1, 1, '\n'},
      {"1 T", K::unexpected_end, E::distance, at_end, 1, 1, 0},
      {"2 T1 T+", K::unexpected_end, E::distance, at_end, 2, 2, 0},
      {"3 T 1 K", K::unexpected_end, E::command, at_end, 3, 3, 0},
      {"4294967295 K", K::unexpected_end, E::command, at_end, 2, 4294967295, 0},
      {"1\n\n  T 4294967296", K::number_too_large, E::distance, Position{3, 5}, 1, 1, 0},
      {"1\nT +4294967296", K::number_too_large, E::distance, Position{2, 3}, 1, 1, 0},
      {"+4294967296 K", K::number_too_large, E::count, Position{1, 1}, 0, 0, 0},
      {"1 T " + std::string(24, '0') + "4294967296", K::number_too_large, E::distance,
       Position{1, 5}, 1, 1, 0},
      {"1" + std::string(19, ' ') + "x", K::bad_command, E::command, Position{1, 21}, 1, 1, 'x'},
      {"2\n" + std::string(40, ' ') + "\n" + std::string(13, ' ') + "T", K::unexpected_end,
       E::distance, at_end, 1, 2, 0},
  };
  for (const ErrorCase& c : cases) {
    for (const std::size_t chunk : chunk_sizes) {
      SCOPED_TRACE("input \"" + c.text + "\", chunk " + std::to_string(chunk));
      const auto error = trace_text(c.text, chunk);
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->kind, c.kind);
      EXPECT_EQ(error->expected, c.expected);
      EXPECT_EQ(error->where, c.where);
      EXPECT_EQ(error->command, c.command);
      EXPECT_EQ(error->announced, c.announced);
      if (c.kind == K::bad_number || c.kind == K::bad_command) {
        EXPECT_EQ(error->byte, c.byte);
      }
    }
  }
}

// Distances of every length, with leading zeros, followed by each kind of
// byte and by the end of input, against a plain reference conversion.
TEST(Tracer, ReadsDistancesOfEveryLengthAndEnding) {
  // The fixed seed draws the same numbers on each run, so a failure can be repeated.
  std::mt19937_64 random(17);
  std::vector<std::string> numbers = {"0",           "9",
                                      "10",          "99999999",
                                      "100000000",   "4294967295",
                                      "4294967296",  "0000000004294967295",
                                      "00000000000", "18446744073709551616"};
  for (int i = 0; i < 300; ++i) {
    // The random shift spreads the lengths: a shift of 0 leaves up to 20 digits, a shift of 63
    // leaves just 0 or 1.
    std::string digits = std::to_string(random() >> (random() % 64));
    // About one number in four gets 0 to 20 zeros in front; for the others insert adds no
    // characters.
    digits.insert(0, random() % 4 == 0 ? static_cast<std::size_t>(random() % 21) : 0, '0');
    numbers.push_back(digits);
  }
  for (const std::string& digits : numbers) {
    std::uint64_t value = 0;  // saturates above 2^32
    for (const char d : digits) {
      // Capping after each digit keeps value * 10 + 9 far inside 64 bits. Once at 2^40 the value
      // stays there, so a longer number cannot wrap round to a small one.
      value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(d - '0'), 1ULL << 40);
    }
    // The count is 1, so nothing after the distance is read as a command: x and - merely end the
    // number and must not raise an error.
    for (const char* after : {"", "K", " ", "\n", "x", "-"}) {
      // Misaligned by a varying prefix so the digits meet chunk ends anywhere.
      const std::string text = std::string(digits.size() % 5, ' ') + "1 T " + digits + after;
      for (const std::size_t chunk : {1UL, 3UL, 8UL, 9UL, 1UL << 16}) {
        SCOPED_TRACE(text + ", chunk " + std::to_string(chunk));
        const auto error = trace_text(text, chunk);
        if (value > 4294967295U) {
          ASSERT_TRUE(error.has_value());
          EXPECT_EQ(error->kind, TraceErrorKind::number_too_large);
          ASSERT_TRUE(error->where.has_value());
          // The prefix and the four bytes of "1 T " come before the digits. For 4294967296, ten
          // digits give no prefix and column 5; eleven digits give one space and column 6.
          EXPECT_EQ(error->where->column, digits.size() % 5 + 5);
        } else {
          ASSERT_FALSE(error.has_value());
          ASSERT_EQ(stores.horizontal.size(), 1U);
          // The single run starts at column 1, so its last column equals the distance, also for 0.
          EXPECT_EQ(stores.horizontal.runs()[0].last_column, static_cast<Coordinate>(value));
        }
      }
    }
  }
}

// Hands out some bytes, then fails as a disk or a pipe can.
class FailingSource final : public ByteSource {
 public:
  // Keeps only a view, so the text must outlive the source.
  explicit FailingSource(std::string_view data) : data_(data) {}
  ReadResult read(std::span<char> buffer) override {
    // Once the data is used up, each read gives EIO and no bytes, never a normal end of input.
    if (data_.empty()) return {0, EIO};
    // A new source over the remaining bytes for each call; what it handed out is then cut from the
    // front of data_.
    MemorySource once(data_, 4);
    const ReadResult got = once.read(buffer);
    data_.remove_prefix(got.bytes);
    return got;
  }

 private:
  std::string_view data_;
};

TEST(Tracer, ReportsAReadFailureAsSuch) {
  // The failure comes before the count, after a digit that more digits could follow, and after a T
  // still waiting for its distance. None of these may be reported as unexpected_end.
  for (const std::string_view text : {"", "3 T 1", "3 T 1 K T", "3 T 12"}) {
    SCOPED_TRACE(std::string(text));
    stores.clear();
    FailingSource source(text);
    const auto error = trace(source, stores);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, TraceErrorKind::read_failed);
    EXPECT_EQ(error->system_error, EIO);
    EXPECT_FALSE(error->where.has_value());
  }
}

// The limit from below: exactly store_capacity runs in each store must be accepted.
TEST(Tracer, FillsBothStoresToCapacity) {
  const auto error = trace_text(testing::straight_moves(store_capacity, store_capacity), 1U << 16);
  ASSERT_FALSE(error.has_value());
  EXPECT_EQ(stores.horizontal.size(), store_capacity);
  EXPECT_EQ(stores.vertical.size(), store_capacity);
}

TEST(Tracer, StopsOneMovePastCapacity) {
  const struct {
    std::size_t horizontal, vertical;
    Orientation full;
    std::uint64_t command;
    std::uint64_t line;
  } cases[] = {
      {store_capacity + 1, 0, Orientation::horizontal, store_capacity + 1, store_capacity + 2},
      {store_capacity, store_capacity + 1, Orientation::vertical, 2 * store_capacity + 2,
       2 * store_capacity + 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.full == Orientation::horizontal ? "horizontal" : "vertical");
    const auto error = trace_text(testing::straight_moves(c.horizontal, c.vertical), 1U << 16);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, TraceErrorKind::store_full);
    EXPECT_EQ(error->orientation, c.full);
    EXPECT_EQ(error->command, c.command);
    EXPECT_EQ(error->where, (Position{c.line, 1}));
    EXPECT_EQ(error->byte, 'T');
    // The move that does not fit is not stored, and the runs traced before it remain.
    EXPECT_EQ(stores.horizontal.size(), std::min(c.horizontal, store_capacity));
    EXPECT_EQ(stores.vertical.size(), std::min(c.vertical, store_capacity));
  }
}

// A command file mostly one command a line in the shortest form, with
// every so often a line of another form, a fault, or a count that does
// not match.
std::string mostly_lines(std::mt19937_64& random) {
  static const std::vector<std::string> others = {
      "T  5\n",
      "T\t5\n",
      "T 5\r\n",
      "T 12345678901\n",
      "T 4294967296\n",
      "T 9999999999\n",
      "T 4294967295\n",
      "T 12a\n",
      "T -1\n",
      "X\n",
      "k\n",
      "K L\n",
      "T 5 K\n",
      "\n\n",
      "T\n5\n",
      "  K\n",
      "T \n",
      "L",
      "T 000000000007\n",
      "T 00000000000000000000\n",
      "T 000000000000000000004294967296\n",
      "T 0000000000004294967295\r\n",
      "T 0000000000000000000000000000001\n",
      "T 00000000000000000000000000000001\n",
      std::string("T 5\0\n", 5),
      // Bytes just past the digits' range, and signs: the line path must
      // take none of them as part of a distance.
      "T 1:\n",
      "T :\n",
      "T 5/\n",
      "T /5\n",
      "T-5\n",
      "T +5\n",
      "T 9999999999:\n",
      "T 12345678:9\n",
      "T 5\r\r\n",
      "K\r\r\n",
      "\r\n",
      "T 1234567890\r\n",
      "T 12345678901\r\n",
      // Blanks the line path steps over: at a line's end, and between T
      // and its distance; none at all after T.
      "T 5 \n",
      "K\t\n",
      "L \r\n",
      "T 5\t\r\n",
      "T \t 12\n",
      "T     1234567890  \n",
      "T5\n",
      "T15\n",
      "T4294967295\n",
      "T+12\n",
      "T 0042\n",
      "T +4294967296\n",
      "T+99999999999\n",
      "T4294967296 \n",
      "T 5\v\n",
      "T\v5\n",
      " \t\n",
  };
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::size_t commands = below(64);
  // Lines ended as on Windows in a third of the files.
  const std::string end = below(3) == 0 ? "\r\n" : "\n";
  // A tab after T in a quarter of them.
  const std::string after_t = below(4) == 0 ? "T\t" : "T ";
  std::string text = std::to_string(below(8) == 0 ? commands + below(3) : commands) + end;
  for (std::size_t i = 0; i < commands; ++i) {
    const std::size_t pick = below(16);
    if (pick == 0) {
      text += others[below(others.size())];
    } else if (pick < 6) {
      text += (below(2) == 0 ? "K" : "L") + end;
    } else {
      // Leading zeros on a quarter of the distances, at times more than
      // the line path looks ahead for.
      const std::string digits = std::to_string(random() >> below(64) >> 30);
      const std::string zeros(below(4) == 0 ? below(34) : 0, '0');
      text += after_t + zeros + digits.substr(0, 1 + below(11)) + end;
    }
  }
  return text;
}

// Uses EXPECT throughout, so one failure shows all the fields that differ.
void expect_same_error(const TraceError& a, const TraceError& b) {
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.expected, b.expected);
  EXPECT_EQ(a.where, b.where);
  EXPECT_EQ(a.command, b.command);
  EXPECT_EQ(a.announced, b.announced);
  EXPECT_EQ(a.byte, b.byte);
  EXPECT_EQ(a.orientation, b.orientation);
  EXPECT_EQ(a.system_error, b.system_error);
}

// Both the tracer (with its line path) and its byte loop against the plain
// reference reader: the same runs, or the same fault in every field.
TEST(Tracer, ReadsCommandsOneALineAsTheReferenceReaderDoes) {
  std::mt19937_64 random(29);
  for (int i = 0; i < 1500; ++i) {
    const std::string text = mostly_lines(random);
    // Computed once per text, because the reference takes no chunk size.
    const testing::Reference reference = testing::reference_trace(text);
    for (const std::size_t chunk : {1UL, 3UL, 16UL, 17UL, 100UL, 1UL << 16}) {
      SCOPED_TRACE(::testing::PrintToString(text) + ", chunk " + std::to_string(chunk));
      const auto error = trace_text(text, chunk);
      // trace_bytewise is called directly, so the runs of the previous chunk size have to be
      // removed here.
      bytewise.clear();
      MemorySource source(text, chunk);
      const auto byte_loop = detail::trace_bytewise(source, bytewise);
      // Both assertions must come before the branch below, which dereferences all three errors
      // once the first is set.
      ASSERT_EQ(error.has_value(), reference.error.has_value());
      ASSERT_EQ(byte_loop.has_value(), reference.error.has_value());
      if (error) {
        expect_same_error(*error, *reference.error);
        expect_same_error(*byte_loop, *reference.error);
      } else {
        EXPECT_EQ(horizontal(), reference.horizontal);
        EXPECT_EQ(vertical(), reference.vertical);
        EXPECT_EQ(runs_of(bytewise.horizontal), reference.horizontal);
        EXPECT_EQ(runs_of(bytewise.vertical), reference.vertical);
      }
    }
  }
}

// A command file in any layout: commands several a line or across lines,
// between blanks of every kind, digits run into letters, numbers of up to
// 12 leading zeros, and now and then an item of mostly_lines' others (a
// fault, a sign, a form the block reader leaves to the byte loop); long
// enough, at times, to span several windows and chunks.
std::string any_layout(std::mt19937_64& random, const std::vector<std::string>& odd) {
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  static const std::vector<std::string> blanks = {" ",  "  ", "\t", "\n", "\r\n", " \t ",
                                                  "\v", "\f", "\r", "",   "\n\n", "   \n"};
  const std::size_t commands = below(4) == 0 ? below(3000) : below(80);
  // Half the files have none of the odd items, so that most run to the end.
  const std::size_t odd_one_in = below(2) == 0 ? 0 : 16 + below(200);
  std::string text = std::to_string(below(16) == 0 ? commands + below(3) : commands) + "\n";
  for (std::size_t i = 0; i < commands; ++i) {
    const std::size_t pick = below(64);
    if (odd_one_in != 0 && below(odd_one_in) == 0) {
      text += odd[below(odd.size())];
    } else if (pick < 24) {
      text += below(2) == 0 ? "K" : "L";
    } else {
      text += "T";
      text += blanks[below(blanks.size())];
      std::string digits = std::to_string(random() >> below(64) >> 30);
      digits.insert(0, below(4) == 0 ? below(13) : 0, '0');
      text += digits.substr(0, 1 + below(13));
    }
    // Letters may follow digits or letters directly.
    text += below(4) == 0 ? "" : blanks[below(blanks.size())];
  }
  return text;
}

// The tracer (with its block reader) against the plain reference reader on
// files in any layout, in chunks of every size up to the real one.
TEST(Tracer, ReadsAnyLayoutAsTheReferenceReaderDoes) {
  using std::string_literals::operator""s;
  const std::vector<std::string> odd = {
      "X", "k", "T 12a", "T -1",          "T+5",          "T +5",         "T:",     "T 1:",
      "+", "T", "7",     "T 99999999999", "T 4294967296", "T 4294967295", "T\0 5"s, "\x80"};
  std::mt19937_64 random(31);
  int clean = 0;
  for (int i = 0; i < 600; ++i) {
    const std::string text = any_layout(random, odd);
    const testing::Reference reference = testing::reference_trace(text);
    clean += reference.error.has_value() ? 0 : 1;
    for (const std::size_t chunk : {1UL, 17UL, 100UL, 4099UL, 1UL << 16}) {
      SCOPED_TRACE(::testing::PrintToString(text.substr(0, 400)) + ", chunk " +
                   std::to_string(chunk));
      const auto error = trace_text(text, chunk);
      ASSERT_EQ(error.has_value(), reference.error.has_value());
      if (error) {
        expect_same_error(*error, *reference.error);
      } else {
        EXPECT_EQ(horizontal(), reference.horizontal);
        EXPECT_EQ(vertical(), reference.vertical);
      }
    }
  }
  // Most files run to their end, so that the reader is checked on whole
  // walks, not only up to a fault.
  EXPECT_GT(clean, 200);
}

// Where a byte stands in a command file, each a class the readers sort
// bytes into differently: `@` marks the byte, `#` the count of commands.
// The same places come in the layouts of each reader: one command a line
// (the line path first), with LF or CR LF, and commands between blanks
// (the block reader first); the byte loop reads them all in trace_bytewise.
struct BytePlace {
  const char* name;
  const char* text;
  std::size_t commands;  // the commands of `text`, those before `@` aside
};
const BytePlace byte_places[] = {
    {"before the count", "@# K K T 5", 3},
    {"inside the count", "1@# K K T 5", 3},
    {"after the count", "#@K K T 5", 3},
    {"before a command", "# @K K T 5", 3},
    {"after a turn", "# K@K T 5", 3},
    {"between T and its distance", "# K T@5 K", 3},
    {"after T and a blank", "# K T @5 K", 3},
    {"in place of a distance", "# K T @ K", 3},
    {"inside a distance", "# K T 1@2 K", 3},
    {"inside leading zeros", "# K T 00@5 K", 3},
    {"after a distance", "# K T 15@K L", 3},
    {"in place of a command", "# K @ T 5", 3},
    {"after the last command", "# K T 5 L@", 3},
    {"line: before a command", "#\nK\n@K\nT 5\n", 3},
    {"line: after a turn", "#\nK\nK@\nT 5\n", 3},
    {"line: alone", "#\nK\n@\nT 5\n", 3},
    {"line: between T and its distance", "#\nK\nT@5\nK\n", 3},
    {"line: after T and a blank", "#\nK\nT @5\nK\n", 3},
    {"line: in place of a distance", "#\nK\nT @\nK\n", 3},
    {"line: inside a distance", "#\nK\nT 1@2\nK\n", 3},
    {"line: inside leading zeros", "#\nK\nT 000@12\nK\n", 3},
    {"line: after a distance", "#\nK\nT 15@\nK\n", 3},
    {"line: after the last command", "#\nK\nT 5\nL\n@", 3},
    {"CR LF: after a turn", "#\r\nK\r\nK@\r\nT 5\r\n", 3},
    {"CR LF: alone", "#\r\nK\r\n@\r\nT 5\r\n", 3},
    {"CR LF: after a distance", "#\r\nK\r\nT 15@\r\nK\r\n", 3},
    {"CR LF: before the line's end", "#\r\nK\r\nT 15\r@\nK\r\n", 3},
};

// Builds a place's text around `byte`, after `lead` turns in the place's
// layout, which move the byte across the vector readers' blocks of 16 and
// 64 bytes and past the block reader's first window of 2,048.
std::string place_byte(const BytePlace& place, unsigned char byte, std::size_t lead) {
  const std::string_view text = place.text;
  const bool lines = text.find('\n') != std::string_view::npos;
  const bool cr_lf = text.find('\r') != std::string_view::npos;
  std::string out;
  for (const char c : text) {
    if (c == '#') {
      out += std::to_string(place.commands + lead);
      for (std::size_t i = 0; i < lead; ++i) out += lines ? (cr_lf ? "\r\nL" : "\nL") : " L";
    } else if (c == '@') {
      out += static_cast<char>(byte);
    } else {
      out += c;
    }
  }
  return out;
}

// The moves a walk observer is told, as the runs they enter.
class RunsSeen final : public WalkObserver {
 public:
  testing::Reference seen;
  void move(Coordinate x, Coordinate y, unsigned heading, std::uint32_t distance) override {
    const auto d = static_cast<Coordinate>(distance);
    if (heading == 0)
      seen.horizontal.push_back({.row = y, .first_column = x + 1, .last_column = x + d});
    if (heading == 1) seen.vertical.push_back({.column = x, .last_row = y + d, .first_row = y + 1});
    if (heading == 2)
      seen.horizontal.push_back({.row = y, .first_column = x - d, .last_column = x - 1});
    if (heading == 3) seen.vertical.push_back({.column = x, .last_row = y - 1, .first_row = y - d});
  }
  void turn(unsigned) override {}
};

// Every byte value in every place a byte can stand, through each reader,
// against the plain reference reader: a byte any reader takes for another
// class (a control byte next to the blanks for a blank, ':' for a digit, a
// lower-case letter for a command) changes the runs or the fault.
TEST(Tracer, ReadsEveryByteInEveryPlaceAsTheReferenceReaderDoes) {
  for (const BytePlace& place : byte_places) {
    for (const std::size_t lead : {0UL, 6UL, 20UL, 25UL, 31UL, 1100UL}) {
      for (unsigned value = 0; value < 256; ++value) {
        const auto byte = static_cast<unsigned char>(value);
        const std::string text = place_byte(place, byte, lead);
        SCOPED_TRACE(std::string(place.name) + ", byte " + std::to_string(value) + ", " +
                     ::testing::PrintToString(text));
        const testing::Reference reference = testing::reference_trace(text);
        const auto expect_as_reference = [&](const std::optional<TraceError>& error,
                                             const RunStores& traced) {
          ASSERT_EQ(error.has_value(), reference.error.has_value());
          if (error) {
            expect_same_error(*error, *reference.error);
          } else {
            EXPECT_EQ(runs_of(traced.horizontal), reference.horizontal);
            EXPECT_EQ(runs_of(traced.vertical), reference.vertical);
          }
        };
        for (const std::size_t chunk : {1UL, 1UL << 16}) {
          expect_as_reference(trace_text(text, chunk), stores);
        }
        bytewise.clear();
        MemorySource bytes(text);
        expect_as_reference(detail::trace_bytewise(bytes, bytewise), bytewise);
        // The readers as the observer's trace compiles them.
        stores.clear();
        MemorySource observed(text);
        RunsSeen observer;
        const auto error = trace(observed, stores, observer);
        expect_as_reference(error, stores);
        if (!error) {
          EXPECT_EQ(observer.seen.horizontal, reference.horizontal);
          EXPECT_EQ(observer.seen.vertical, reference.vertical);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zufra
