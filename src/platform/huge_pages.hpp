#pragma once
// Large static blocks in 2 MB pages: one page fault instead of 512 per 2 MB
// touched, and fewer TLB misses in the scattered passes of the sort and the
// sweep. Only a hint, given where the platform has MADV_HUGEPAGE and while
// the pages come fast (fault_huge_page_timed); harmless where refused, and
// compiled away elsewhere. The hint must come before the block's first
// write, and only where the block will be filled: a small walk that touched
// one byte of each 2 MB page would pay for zeroing all of it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace zufra {

inline constexpr std::size_t huge_page_size = std::size_t{1} << 21;

// What has been learnt of 2 MB pages: taken until two faults in a row come
// slower than slow(), then refused for good. A 2 MB page at hand
// costs less than the 512 faults of 4 KB pages it replaces, but a virtual
// machine whose host takes back free memory hands such pages out again
// slowly after a pause, far slower than 4 KB pages ever are (the figures
// are in docs/levers.md). A value: the run stores, which fill first, hold
// it and hand it on to the count's working memory, so that a walk pays
// for at most two slow pages in a row between them. All zero to start
// with, so that its holder can stay in zero-filled storage.
struct PageVerdict {
  bool refused = false;
  // Whether the last 2 MB fault timed was slow (false before the first).
  bool last_slow = false;
  // A fault slower than this is slow; zero stands for default_slow_fault.
  // A field, so that tests can decide what a fault takes.
  std::chrono::nanoseconds slow_fault{};
  // What the 512 faults of 4 KB pages that one 2 MB page replaces cost
  // here: 0.6 to 0.9 ms back to back, 0.6 to 1.3 ms after a pause
  // (bench/page_probe), against 0.02 to 0.2 ms for a 2 MB page at hand and
  // 4 to 7 ms for one the host must back again.
  static constexpr std::chrono::nanoseconds default_slow_fault{1'000'000};
  std::chrono::nanoseconds slow() const {
    return slow_fault.count() == 0 ? default_slow_fault : slow_fault;
  }
};

// Advises the whole 2 MB pages inside [block, block + size) for 2 MB pages,
// or against them once `verdict` refuses them (where the kernel would give
// them unasked); returns those pages if advised for, else nothing.
inline std::span<char> advise_huge_pages([[maybe_unused]] void* block,
                                         [[maybe_unused]] std::size_t size,
                                         [[maybe_unused]] const PageVerdict& verdict) {
#ifdef MADV_HUGEPAGE
  char* const begin = static_cast<char*>(block);
  const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(begin) % huge_page_size;
  const std::size_t skip = misalignment == 0 ? 0 : huge_page_size - misalignment;
  if (size <= skip || size - skip < huge_page_size) return {};
  const std::span<char> pages(begin + skip, (size - skip) / huge_page_size * huge_page_size);
  if (verdict.refused) {
    ::madvise(pages.data(), pages.size(), MADV_NOHUGEPAGE);
    return {};
  }
  ::madvise(pages.data(), pages.size(), MADV_HUGEPAGE);
  return pages;
#else
  return {};
#endif
}

// Faults the 2 MB page at `page` (advised for them, not yet written) by
// writing a zero to its first byte, timed against verdict.slow(), the cost
// of the page on 4 KB pages. The cost model: each further 2 MB page is
// predicted to cost the lesser of the last two faults timed (in this block
// or the one before), and 4 KB pages are taken for the rest where that
// exceeds slow(), so where this fault and the last were both slow. A host
// that must back memory again makes every fault from the first slow one on
// slow (bench/page_probe); a busy neighbour makes one slow among fast
// ones, which predicts nothing. Refused, `verdict` says so and the rest of
// the block, up to `block_end`, is left to 4 KB pages; once refused, this
// page and the rest go to 4 KB pages at once. Returns whether 2 MB pages
// are still taken.
inline bool fault_huge_page_timed([[maybe_unused]] char* page, [[maybe_unused]] char* block_end,
                                  [[maybe_unused]] PageVerdict& verdict) {
#ifdef MADV_HUGEPAGE
  char* rest = page;
  if (!verdict.refused) {
    const auto start = std::chrono::steady_clock::now();
    *static_cast<volatile char*>(page) = 0;
    const bool slow = std::chrono::steady_clock::now() - start > verdict.slow();
    const bool slow_before = std::exchange(verdict.last_slow, slow);
    if (!(slow && slow_before)) return true;
    verdict.refused = true;
    rest += huge_page_size;
  }
  if (rest < block_end) {
    ::madvise(rest, static_cast<std::size_t>(block_end - rest), MADV_NOHUGEPAGE);
  }
#endif
  return false;
}

}  // namespace zufra
