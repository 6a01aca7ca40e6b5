// What a first touch of fresh memory costs here, on 4 KB and on 2 MB pages,
// right after the last touch (back to back) and after a pause: the floor
// under what a walk that touches that much memory can pay. Each round maps
// a fresh block of MIB MiB for each page size, in a fresh order, sleeps the
// pause, then writes one byte into every 4 KB page, timing each 2 MB of it
// alone; the block is unmapped before the next. One line a round and page
// size: the milliseconds of the whole block, of its slowest 2 MB, how many
// 2 MB took over 1 ms, then each 2 MB's milliseconds in order.
//
// Usage: page_probe [MIB] [ROUNDS] [PAUSE_MS]   (defaults 27 21 2500)
// Pin it to one core (taskset) for figures that compare.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>

namespace {

constexpr std::size_t small_page = 4096;
constexpr std::size_t huge_page = std::size_t{1} << 21;

struct Touch {
  double total_ms = 0;
  double slowest_ms = 0;
  // 2 MB stretches that took longer than 1 ms.
  int slow_stretches = 0;
  // Each 2 MB stretch's milliseconds, in order.
  std::vector<double> stretch_ms;
};

// Maps `bytes` (a multiple of 2 MB) aligned to 2 MB, advised for 2 MB pages
// or against them; null where the mapping fails.
char* map_block(std::size_t bytes, bool huge) {
  void* const raw = ::mmap(nullptr, bytes + huge_page, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto* const base = static_cast<char*>(raw);
  const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(base) % huge_page;
  const std::size_t skip = misalignment == 0 ? 0 : huge_page - misalignment;
  if (skip != 0) ::munmap(base, skip);
  if (huge_page - skip != 0) ::munmap(base + skip + bytes, huge_page - skip);
  char* const block = base + skip;
  ::madvise(block, bytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  return block;
}

Touch touch(char* block, std::size_t bytes) {
  using Clock = std::chrono::steady_clock;
  Touch result;
  result.stretch_ms.reserve(bytes / huge_page);
  for (std::size_t stretch = 0; stretch < bytes; stretch += huge_page) {
    const auto start = Clock::now();
    for (std::size_t page = 0; page < huge_page; page += small_page) {
      *static_cast<volatile char*>(block + stretch + page) = 1;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    result.total_ms += ms;
    result.slowest_ms = std::max(result.slowest_ms, ms);
    if (ms > 1.0) ++result.slow_stretches;
    result.stretch_ms.push_back(ms);
  }
  return result;
}

long argument(int argc, char** argv, int index, long fallback) {
  return argc > index ? std::strtol(argv[index], nullptr, 10) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const long mib = argument(argc, argv, 1, 27);
  const long rounds = argument(argc, argv, 2, 21);
  const long pause_ms = argument(argc, argv, 3, 2500);
  if (mib < 2 || rounds < 1 || pause_ms < 0) {
    std::fprintf(stderr, "usage: page_probe [MIB >= 2] [ROUNDS >= 1] [PAUSE_MS >= 0]\n");
    return 2;
  }
  const std::size_t bytes = static_cast<std::size_t>(mib) / 2 * huge_page;
  std::printf(
      "# %zu MiB, %ld rounds, pause %ld ms\n# round pages total_ms slowest_2mb_ms "
      "stretches_over_1ms stretch_ms...\n",
      bytes >> 20, rounds, pause_ms);
  std::mt19937 order(12345);
  for (long round = 0; round < rounds; ++round) {
    std::vector<bool> kinds{false, true};
    std::shuffle(kinds.begin(), kinds.end(), order);
    for (const bool huge : kinds) {
      char* const block = map_block(bytes, huge);
      if (block == nullptr) {
        std::perror("page_probe: mmap");
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
      const Touch t = touch(block, bytes);
      ::munmap(block, bytes);
      std::printf("%ld %s %.3f %.3f %d", round, huge ? "2M" : "4K", t.total_ms, t.slowest_ms,
                  t.slow_stretches);
      for (const double ms : t.stretch_ms) std::printf(" %.2f", ms);
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  return 0;
}
