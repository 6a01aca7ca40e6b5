#pragma once
// Large static blocks in 2 MB pages: one page fault instead of 512 per 2 MB
// touched, and fewer TLB misses in the scattered passes of the sort and the
// sweep. Only a hint, given where the platform has MADV_HUGEPAGE; harmless
// where refused, and compiled away elsewhere. The hint must come before the
// block's first write, and only where the block will be filled: a small
// walk that touched one byte of each 2 MB page would pay for zeroing all
// of it.

#include <cstddef>
#include <cstdint>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace zufra {

inline constexpr std::size_t huge_page_size = std::size_t{1} << 21;

// Advises the whole 2 MB pages inside [block, block + size).
inline void advise_huge_pages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) {
#ifdef MADV_HUGEPAGE
  char* const begin = static_cast<char*>(block);
  const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(begin) % huge_page_size;
  const std::size_t skip = misalignment == 0 ? 0 : huge_page_size - misalignment;
  if (size <= skip) return;
  const std::size_t whole = (size - skip) / huge_page_size * huge_page_size;
  if (whole != 0) ::madvise(begin + skip, whole, MADV_HUGEPAGE);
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
