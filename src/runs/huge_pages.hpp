#pragma once
// Asks the kernel to back a large static block with 2 MB pages: one page
// fault instead of 512 per 2 MB touched, and fewer TLB misses in the
// scattered passes of the sort and the sweep. Only a hint; harmless where
// refused.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace zufra {

inline constexpr std::size_t huge_page_size = std::size_t{1} << 21;

// Advises the whole 2 MB pages inside [block, block + size).
inline void advise_huge_pages(void* block, std::size_t size) {
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (begin + huge_page_size - 1) & ~(huge_page_size - 1);
  const std::uintptr_t last = (begin + size) & ~(huge_page_size - 1);
  if (last > first) {
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
}

}  // namespace zufra
