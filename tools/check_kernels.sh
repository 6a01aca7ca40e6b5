#!/usr/bin/env bash
# Checks that each variant of the crossing sweep's loop in EXECUTABLE (the
# planned_* function that count_crossings_* calls after the preparation)
# holds the instructions it is compiled for: popcnt in the popcnt and AVX2
# variants, 256-bit (ymm) registers in the AVX2 one only, neither in the
# baseline.
# Usage: tools/check_kernels.sh EXECUTABLE
set -euo pipefail
executable="$1"
listing="$(objdump -d --no-show-raw-insn -C "$executable")"

# The instructions of the function whose name starts with $1(.
body() {
  awk -v name="$1(" '/^[0-9a-f]+ <.*>:$/ { inside = index($0, "<" name) > 0 || index($0, "::" name) > 0 }
    inside' <<<"$listing"
}

check() {
  local function="$1" want_popcnt="$2" want_ymm="$3"
  local code popcnt ymm
  code="$(body "$function")"
  if [[ -z "$code" ]]; then
    echo "$executable: no function $function"
    exit 1
  fi
  popcnt="$(grep -c 'popcnt' <<<"$code" || true)"
  ymm="$(grep -c '%ymm' <<<"$code" || true)"
  if { [[ "$want_popcnt" == yes ]] && ((popcnt == 0)); } ||
    { [[ "$want_popcnt" == no ]] && ((popcnt != 0)); } ||
    { [[ "$want_ymm" == yes ]] && ((ymm == 0)); } ||
    { [[ "$want_ymm" == no ]] && ((ymm != 0)); }; then
    echo "$executable: $function has $popcnt popcnt and $ymm ymm instructions;" \
      "expected popcnt: $want_popcnt, ymm: $want_ymm"
    exit 1
  fi
  echo "$function: $popcnt popcnt, $ymm ymm"
}

check planned_baseline no no
check planned_popcnt yes no
check planned_avx2 yes yes
