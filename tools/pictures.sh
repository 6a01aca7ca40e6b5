#!/usr/bin/env bash
# Makes the README's pictures in docs/ from the bundled examples and walks of
# zufra-walk's shapes: BUILD is a build folder that holds zufra-draw and zufra-walk
# (default build/test). Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build/test}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
docs="$PWD/docs"
draw() {  # NAME ARGUMENTS...: docs/NAME.png from zufra-draw ARGUMENTS
  local name="$1"
  shift
  "$build/zufra-draw" "$@" -o "$work/$name.svg"
  rsvg-convert -o "$docs/$name.png" "$work/$name.svg"
}
for example in worked below recross; do
  draw "$example" "examples/$example/zufra.dat"
done
# The walks under the names the README gives them.
cd "$work"
"$build/zufra-walk" comb 800 >comb.dat
draw comb comb.dat
"$build/zufra-walk" random 600000 >random.dat
draw random random.dat
draw random-region random.dat --region=-2000000000:2000000000,-2000000000:2000000000
