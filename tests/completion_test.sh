#!/usr/bin/env bash
# The bash completion of zufra-draw and zufra-walk: what its functions offer
# for each word, run as bash runs them, and its shapes, layouts and options
# the same as the tools' --help lists them.
# Usage: completion_test.sh COMPLETION_FILE ZUFRA_WALK ZUFRA_DRAW [EMULATOR...]
set -euo pipefail
completion=$(realpath "$1")
walk=$(realpath "$2")
draw=$(realpath "$3")
shift 3
emulator=("$@")

checks=0
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
touch -- walk.dat 'my walk.dat' picture.svg -odd.dat
mkdir walks

# What the completion function $1 offers for the words $2 (a bash array's
# body), the last word being completed: one reply a line, sorted.
offered() {
  bash -c 'source "$1"; eval "COMP_WORDS=($3)"; COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    "$2"; printf "%s\n" "${COMPREPLY[@]}"' -- "$completion" "$1" "$2" | sort
}

shapes=$("${emulator[@]}" "$walk" --help | sed -n '/^Shapes/,/^Layouts:/p' | sed -n 's/^  \([a-z_]*\) .*/\1/p')
layouts=$("${emulator[@]}" "$walk" --help | sed -n '/^Layouts:/,$p' | sed -n 's/^  \([a-z_]*\) .*/\1/p')
test "$(wc -l <<<"$shapes")" -eq 11 || fail "zufra-walk --help lists not 11 shapes: $shapes"
test "$(wc -l <<<"$layouts")" -eq 8 || fail "zufra-walk --help lists not 8 layouts: $layouts"
# The options a tool's --help names.
options() {
  "${emulator[@]}" "$1" --help | grep '^  ' | grep -oE '(^|[ ,])--?[a-z]*' | tr -d ' ,' | grep -vx -- - | sort -u
}
lines() { printf '%s\n' "$@" | sort; }
files=$(lines walk.dat 'my walk.dat' picture.svg -odd.dat walks)

# Each case: the function, the words, what it offers.
check() {
  local got
  checks=$((checks + 1))
  got=$(offered "$1" "$2")
  [[ "$got" == "$3" ]] || fail "$1 ($2): offered [$got], expected [$3]"
}
check _zufra_walk 'zufra-walk ""' "$(sort <<<"$shapes")"
check _zufra_walk 'zufra-walk sp' spiral
check _zufra_walk 'zufra-walk t' "$(lines turns two_lines)"
check _zufra_walk 'zufra-walk -o out.dat -- t' "$(lines turns two_lines)"
check _zufra_walk 'zufra-walk spiral ""' ""
check _zufra_walk 'zufra-walk spiral 10 ""' ""
check _zufra_walk 'zufra-walk spiral 10 1 ""' "$(sort <<<"$layouts")"
check _zufra_walk 'zufra-walk -o walk.dat spiral 10 1 c' crlf
check _zufra_walk 'zufra-walk --output = x.dat spiral 10 1 m' mixed
check _zufra_walk 'zufra-walk spiral 10 1 lines ""' ""
check _zufra_walk 'zufra-walk -' "$(options "$walk")"
check _zufra_walk 'zufra-walk --o' --output
check _zufra_walk 'zufra-walk -o ""' "$files"
check _zufra_walk 'zufra-walk -o my' 'my walk.dat'
check _zufra_walk 'zufra-walk --output = w' "$(lines walk.dat walks)"
check _zufra_walk 'zufra-walk spiral 10 --output ""' "$files"
check _zufra_draw 'zufra-draw ""' "$files"
check _zufra_draw 'zufra-draw w' "$(lines walk.dat walks)"
check _zufra_draw 'zufra-draw -' "$(options "$draw")"
check _zufra_draw 'zufra-draw --r' --region
check _zufra_draw 'zufra-draw -- -' -odd.dat
check _zufra_draw 'zufra-draw -o pic' picture.svg
check _zufra_draw 'zufra-draw --output = pic' picture.svg
check _zufra_draw 'zufra-draw --region ""' ""
check _zufra_draw 'zufra-draw --region=0:1,0:1 walk.dat ""' ""
check _zufra_draw 'zufra-draw walk.dat ""' ""
check _zufra_draw 'zufra-draw --region 0:1,0:1 w' "$(lines walk.dat walks)"
# Loaded by name, as bash-completion loads it, it completes both tools.
checks=$((checks + 1))
registered=$(bash -c 'source "$1"; complete -p zufra-draw zufra-walk' -- "$completion")
[[ "$registered" == $'complete -F _zufra_draw zufra-draw\ncomplete -F _zufra_walk zufra-walk' ]] ||
  fail "registered: $registered"

echo "$((checks - failures)) passed, $failures failed"
exit $((failures > 0))
