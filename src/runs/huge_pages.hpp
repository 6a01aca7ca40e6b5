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
  char* const begin = static_cast<char*>(block);
  const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(begin) % huge_page_size;
  const std::size_t skip = misalignment == 0 ? 0 : huge_page_size - misalignment;
  if (size <= skip) return;
  const std::size_t whole = (size - skip) / huge_page_size * huge_page_size;
  if (whole != 0) ::madvise(begin + skip, whole, MADV_HUGEPAGE);
}

}  // namespace zufra
