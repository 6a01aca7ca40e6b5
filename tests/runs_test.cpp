#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include <sys/mman.h>

#include "platform/huge_pages.hpp"
#include "platform/pages_ahead.hpp"
#include "runs/run_store.hpp"

namespace zufra {
namespace {

TEST(RunOrder, ComparesLineThenFirstSigned) {
  // Line -1 precedes line 0 whatever the first fields.
  EXPECT_TRUE(run_precedes(HorizontalRun{-1, 100, 200}, HorizontalRun{0, -100, -50}));
  EXPECT_FALSE(run_precedes(HorizontalRun{0, -100, -50}, HorizontalRun{-1, 100, 200}));
  EXPECT_TRUE(run_precedes(HorizontalRun{4, -5, 0}, HorizontalRun{4, 3, 3}));
  EXPECT_FALSE(run_precedes(HorizontalRun{4, 3, 3}, HorizontalRun{4, -5, 0}));
  // The vertical kind orders by column, then by first (lower) row, not last.
  EXPECT_TRUE(run_precedes(VerticalRun{.column = 2, .last_row = 100, .first_row = -5},
                           VerticalRun{.column = 2, .last_row = 4, .first_row = 3}));
  EXPECT_TRUE(run_precedes(VerticalRun{.column = -1, .last_row = 0, .first_row = 0},
                           VerticalRun{.column = 0, .last_row = -9, .first_row = -9}));
}

TEST(RunOrder, IgnoresLast) {
  const HorizontalRun a{1, 2, 3};
  const HorizontalRun b{1, 2, 900};
  EXPECT_FALSE(run_precedes(a, b));
  EXPECT_FALSE(run_precedes(b, a));
  const VerticalRun c{.column = 1, .last_row = 3, .first_row = 2};
  const VerticalRun d{.column = 1, .last_row = 900, .first_row = 2};
  EXPECT_FALSE(run_precedes(c, d));
  EXPECT_FALSE(run_precedes(d, c));
}

TEST(RunLength, CountsCellsInclusive) {
  EXPECT_EQ(run_length(HorizontalRun{0, 7, 7}), 1U);
  EXPECT_EQ(run_length(HorizontalRun{0, 4, 3}), 0U);  // empty
  EXPECT_EQ(run_length(HorizontalRun{0, -3, 2}), 6U);
  EXPECT_EQ(run_length(VerticalRun{.column = 0, .last_row = 2, .first_row = -3}), 6U);
  EXPECT_EQ(run_length(VerticalRun{.column = 0, .last_row = 3, .first_row = 4}), 0U);
  EXPECT_EQ(run_length(HorizontalRun{0, 1, 4294967295}), 4294967295U);
}

RunStores stores;

TEST(RunStore, HoldsCapacityAndShrinks) {
  stores.clear();
  for (std::size_t i = 0; !stores.horizontal.full(); ++i) {
    stores.horizontal.push(
        {.row = static_cast<Coordinate>(i), .first_column = 1, .last_column = 1});
  }
  EXPECT_EQ(stores.horizontal.size(), store_capacity);
  EXPECT_EQ(stores.horizontal.runs().back(),
            (HorizontalRun{.row = store_capacity - 1, .first_column = 1, .last_column = 1}));
  EXPECT_TRUE(stores.vertical.empty());

  stores.horizontal.shrink_to(2);
  ASSERT_EQ(stores.horizontal.runs().size(), 2U);
  EXPECT_EQ(stores.horizontal.runs()[1],
            (HorizontalRun{.row = 1, .first_column = 1, .last_column = 1}));
  stores.clear();
  EXPECT_TRUE(stores.horizontal.empty());
}

// Pushed as the tracer pushes (through make_room wherever at_limit says
// so), a store takes exactly store_capacity runs, whatever the walk
// announced, in order, and refuses the next; a later announcement changes
// nothing it holds.
TEST(RunStore, HoldsExactlyItsCapacityWhateverWasAnnounced) {
  for (const std::size_t announced : {std::size_t{0}, std::size_t{10}, store_capacity}) {
    SCOPED_TRACE(announced);
    stores.clear();
    stores.expect(announced);
    std::size_t pushed = 0;
    while (!stores.horizontal.at_limit() || stores.horizontal.make_room(stores.pages)) {
      const auto at = static_cast<Coordinate>(pushed);
      stores.horizontal.push({.row = at, .first_column = at, .last_column = at});
      ++pushed;
    }
    EXPECT_EQ(pushed, store_capacity);
    EXPECT_TRUE(stores.horizontal.full());
    EXPECT_EQ(stores.horizontal.runs().front(), (HorizontalRun{0, 0, 0}));
    const auto last = static_cast<Coordinate>(store_capacity - 1);
    EXPECT_EQ(stores.horizontal.runs().back(), (HorizontalRun{last, last, last}));
    stores.expect(10);
    EXPECT_FALSE(stores.horizontal.make_room(stores.pages));
    EXPECT_EQ(stores.horizontal.size(), store_capacity);
  }
  stores.clear();
}

// The VmFlags of the mapping that holds `address`, from /proc/self/smaps:
// "hg" where 2 MB pages are advised, "nh" where they are advised against.
std::string vm_flags_at(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
    if (std::sscanf(line.c_str(), "%zx-%zx ", &low, &high) == 2 && line.find(':') > 8) {
      inside = low <= at && at < high;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return "";
}

// Whether advice against 2 MB pages shows in /proc/self/smaps here, asked
// of a mapping of the test's own (an emulator may take the advice silently).
bool advice_shows() {
  constexpr std::size_t size = 4 << 20;
  void* const block =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return false;
  const bool shows = madvise(block, size, MADV_NOHUGEPAGE) == 0 &&
                     vm_flags_at(block).find(" nh") != std::string::npos;
  munmap(block, size);
  return shows;
}

// The decision on 2 MB pages, page by page: faults within the threshold
// keep them, and so does a slow one (a threshold of 1 ns) after a fast
// one; the second slow one in a row leaves the rest of its block, and
// every later block, to 4 KB pages.
TEST(HugePages, TwoSlowFaultsInARowLeaveTheRestTo4KBPages) {
  alignas(huge_page_size) static char blocks[2][8 * huge_page_size];
  if (vm_flags_at(blocks[0]).empty()) GTEST_SKIP() << "no /proc/self/smaps here";
  PageVerdict verdict;
  char* const end = blocks[0] + sizeof blocks[0];
  ASSERT_EQ(advise_huge_pages(blocks[0], sizeof blocks[0], verdict).size(), sizeof blocks[0]);
  if (vm_flags_at(blocks[0] + 4 * huge_page_size).find(" hg") == std::string::npos) {
    // An emulator (qemu-user) takes the advice without passing it on.
    GTEST_SKIP() << "the advice leaves no mark in /proc/self/smaps here";
  }
  using std::chrono::hours;
  using std::chrono::nanoseconds;
  // Fast, slow, fast, slow: never two slow in a row, every page kept.
  const std::array<nanoseconds, 4> kept{hours(1), nanoseconds(1), hours(1), nanoseconds(1)};
  for (std::size_t page = 0; page < kept.size(); ++page) {
    verdict.slow_fault = kept[page];
    EXPECT_TRUE(fault_huge_page_timed(blocks[0] + page * huge_page_size, end, verdict)) << page;
    EXPECT_FALSE(verdict.refused) << page;
  }

  EXPECT_FALSE(fault_huge_page_timed(blocks[0] + 4 * huge_page_size, end, verdict));
  EXPECT_TRUE(verdict.refused);
  // The pages faulted keep the advice; the rest of the block does not.
  for (std::size_t page = 0; page < 5; ++page) {
    EXPECT_NE(vm_flags_at(blocks[0] + page * huge_page_size).find(" hg"), std::string::npos)
        << page;
  }
  EXPECT_NE(vm_flags_at(blocks[0] + 5 * huge_page_size).find(" nh"), std::string::npos);
  EXPECT_NE(vm_flags_at(end - 1).find(" nh"), std::string::npos);
  // A later block is advised against them at once, and a page of one
  // advised before is not faulted as one.
  EXPECT_TRUE(advise_huge_pages(blocks[1], sizeof blocks[1], verdict).empty());
  EXPECT_NE(vm_flags_at(blocks[1] + 4 * huge_page_size).find(" nh"), std::string::npos);
}

// A full store pushed as the tracer pushes takes its 2 MB pages one at a
// time, each faulted ahead of its runs; once they are refused midway (as a
// slow fault of the other store would, through the verdict both share),
// the pages after the one being filled are advised against, and every run
// still lands. The verdict the stores hand on is the one they came to.
TEST(HugePages, AStoreTakesItsPagesOneAtATime) {
  static RunStores fresh;
  RunStore<VerticalRun>& store = fresh.vertical;
  const auto* const first = reinterpret_cast<const char*>(store.runs().data());
  if (vm_flags_at(first).empty()) GTEST_SKIP() << "no /proc/self/smaps here";
  fresh.pages.slow_fault = std::chrono::hours(1);
  store.expect(store_capacity);
  const std::size_t per_page = huge_page_size / sizeof(VerticalRun);
  std::size_t pushed = 0;
  while (!store.at_limit() || store.make_room(fresh.pages)) {
    if (pushed == per_page + 1) fresh.pages.refused = true;
    const auto at = static_cast<Coordinate>(pushed);
    store.push({.column = at, .last_row = at, .first_row = at});
    ++pushed;
  }
  EXPECT_EQ(pushed, store_capacity);
  EXPECT_EQ(store.runs().back().column, static_cast<Coordinate>(store_capacity - 1));
  if (vm_flags_at(first + 3 * huge_page_size).find(" nh") == std::string::npos &&
      vm_flags_at(first).find(" hg") == std::string::npos) {
    GTEST_SKIP() << "the advice leaves no mark in /proc/self/smaps here";
  }
  EXPECT_NE(vm_flags_at(first).find(" hg"), std::string::npos);
  EXPECT_NE(vm_flags_at(first + huge_page_size).find(" hg"), std::string::npos);
  EXPECT_NE(vm_flags_at(first + 2 * huge_page_size).find(" nh"), std::string::npos);
  EXPECT_NE(vm_flags_at(first + 3 * huge_page_size).find(" nh"), std::string::npos);
}

// A slow fault in one store that refuses 2 MB pages (here the second in a
// row) refuses them for the other too, through the verdict of the walk
// that both make room by, as the tracer does.
TEST(HugePages, ASlowFaultInOneStoreRefusesThemForTheOther) {
  static RunStores fresh;
  if (vm_flags_at(fresh.horizontal.runs().data()).empty()) GTEST_SKIP() << "no /proc/self/smaps";
  if (!advice_shows()) GTEST_SKIP() << "the advice leaves no mark in /proc/self/smaps here";
  fresh.pages.slow_fault = std::chrono::nanoseconds(1);
  fresh.pages.last_slow = true;
  fresh.expect(store_capacity);
  ASSERT_TRUE(fresh.horizontal.at_limit());
  ASSERT_TRUE(fresh.horizontal.make_room(fresh.pages));
  if (!fresh.pages.refused) GTEST_SKIP() << "no 2 MB pages advised here";
  // Refused: the vertical store takes its runs without a limit.
  ASSERT_TRUE(fresh.vertical.at_limit());
  ASSERT_TRUE(fresh.vertical.make_room(fresh.pages));
  EXPECT_FALSE(fresh.vertical.at_limit());
  const auto* const first = reinterpret_cast<const char*>(fresh.vertical.runs().data());
  EXPECT_NE(vm_flags_at(first).find(" nh"), std::string::npos);
}

}  // namespace
}  // namespace zufra
