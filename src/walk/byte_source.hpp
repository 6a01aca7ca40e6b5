#pragma once
// Where the tracer's bytes come from: a chunk at a time, so that a command
// file of any length is read in constant memory.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

namespace zufra {

struct ReadResult {
  std::size_t bytes = 0;  // bytes written to the buffer; 0 with error 0 means end of input
  int error = 0;          // errno of a failed read, else 0
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills a prefix of `buffer` (never empty) with the next bytes of the input.
  virtual ReadResult read(std::span<char> buffer) = 0;
};

// Bytes held in memory, handed out at most `chunk` at a time so that tests and
// the fuzzer can exercise every refill boundary.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view data, std::size_t chunk = 1U << 16)
      : data_(data), chunk_(chunk == 0 ? 1 : chunk) {}

  ReadResult read(std::span<char> buffer) override {
    const std::size_t n = std::min({buffer.size(), chunk_, data_.size()});
    if (n != 0) std::memcpy(buffer.data(), data_.data(), n);
    data_.remove_prefix(n);
    return {n, 0};
  }

 private:
  std::string_view data_;
  std::size_t chunk_;
};

}  // namespace zufra
