#pragma once
// The exit statuses of zufra, zufra-draw and zufra-walk.

#include <cstdint>

namespace zufra {

enum class ExitStatus : std::uint8_t {
  success = 0,      // the result is complete and in place
  bad_command = 1,  // the command file is malformed; the result is untouched
  failure = 2,      // a file could not be opened, read or written, or a wrong argument
};

// The status as main returns it.
constexpr int exit_code(ExitStatus status) { return static_cast<int>(status); }

}  // namespace zufra
