#pragma once
// Large static blocks in 2 MB pages: one page fault instead of 512 per 2 MB
// touched, and fewer TLB misses in the scattered passes of the sort and the
// sweep. Only a hint, given where the platform has MADV_HUGEPAGE and the
// first page a run store takes comes fast; harmless where refused, and
// compiled away elsewhere. The hint must come before the block's first
// write, and only where the block will be filled: a small walk that touched
// one byte of each 2 MB page would pay for zeroing all of it.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace zufra {

inline constexpr std::size_t huge_page_size = std::size_t{1} << 21;

namespace detail {

// Whether 2 MB pages have been found to cost more here than 4 KB ones. A
// 2 MB page at hand costs less than the 512 faults of 4 KB pages it
// replaces, but a virtual machine whose host takes back free memory hands
// such pages out again slowly after a pause, far slower than 4 KB pages
// ever are (the figures are in docs/levers.md).
inline constinit bool huge_pages_refused = false;

// A fault of one 2 MB page slower than this refuses them: well above the
// cost of a page at hand, well below that of one the host must back again.
inline constexpr std::chrono::nanoseconds slow_huge_fault{1'000'000};

}  // namespace detail

// Advises the whole 2 MB pages inside [block, block + size) for 2 MB pages,
// or against them once detail::huge_pages_refused (where the kernel would
// give them unasked); returns those pages if advised for, else nothing.
inline std::span<char> advise_huge_pages([[maybe_unused]] void* block,
                                         [[maybe_unused]] std::size_t size) {
#ifdef MADV_HUGEPAGE
  char* const begin = static_cast<char*>(block);
  const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(begin) % huge_page_size;
  const std::size_t skip = misalignment == 0 ? 0 : huge_page_size - misalignment;
  if (size <= skip || size - skip < huge_page_size) return {};
  const std::span<char> pages(begin + skip, (size - skip) / huge_page_size * huge_page_size);
  if (detail::huge_pages_refused) {
    ::madvise(pages.data(), pages.size(), MADV_NOHUGEPAGE);
    return {};
  }
  ::madvise(pages.data(), pages.size(), MADV_HUGEPAGE);
  return pages;
#else
  return {};
#endif
}

// The same, then faults the first advised page by writing a zero to its
// first byte, timed; where that was slower than `slow`, the second page
// too, since one slow fault can be chance (the process preempted while the
// kernel cleared the page). Only where every page so timed came slow are
// the rest of the block and every later one left to 4 KB pages
// (detail::huge_pages_refused). Precondition: the caller is about to write
// the first page and needs nothing the block holds (a second page timed
// and then not written costs 2 MB of memory, only after a slow first fault).
inline void advise_huge_pages_timed(void* block, std::size_t size,
                                    std::chrono::nanoseconds slow = detail::slow_huge_fault) {
#ifdef MADV_HUGEPAGE
  const std::span<char> pages = advise_huge_pages(block, size);
  if (pages.empty()) return;
  const std::size_t timed = std::min<std::size_t>(2, pages.size() / huge_page_size);
  for (std::size_t page = 0; page < timed; ++page) {
    const auto start = std::chrono::steady_clock::now();
    *static_cast<volatile char*>(pages.data() + page * huge_page_size) = 0;
    if (std::chrono::steady_clock::now() - start <= slow) return;
  }
  detail::huge_pages_refused = true;
  const std::span<char> rest = pages.subspan(timed * huge_page_size);
  if (!rest.empty()) ::madvise(rest.data(), rest.size(), MADV_NOHUGEPAGE);
#else
  (void)slow;
#endif
}

// Advises [block, block + size) when the `written` bytes of it about to be
// written fill at least one 2 MB page; returns whether it did.
inline bool advise_huge_pages_if_filled(void* block, std::size_t size, std::size_t written) {
  if (written < huge_page_size) return false;
  advise_huge_pages(block, size);
  return true;
}

}  // namespace zufra
