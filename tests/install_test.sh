#!/usr/bin/env bash
# `cmake --install` and the uninstall target on the build in BUILD: each
# install puts the tools, man pages, docs and completions under its prefix
# (spaces in it included), and the uninstall removes every file it put
# there and every folder it made, and nothing else.
# Usage: install_test.sh BUILD
set -euo pipefail
build=$(realpath "$1")

checks=0
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every path under $1, one a line, sorted, relative to it.
tree() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }

# Installs with prefix $2 (and DESTDIR $3, if given), checks that the files
# a user looks for are there, uninstalls, and checks that $1 holds what it
# held before.
round() {
  local root=$1 prefix=$2 destdir=${3:-} before after file
  before=$(tree "$root")
  DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "install into '$prefix'"; return; }
  for file in bin/zufra bin/zufra-draw bin/zufra-walk share/man/man1/zufra-walk.1 \
    share/doc/zufra/README.md share/doc/zufra/examples/worked/zufra.dat \
    share/bash-completion/completions/zufra-draw share/bash-completion/completions/zufra-walk; do
    checks=$((checks + 1))
    test -f "$destdir$prefix/$file" || fail "not installed under '$prefix': $file"
  done
  # The man page names the folder the docs went to, whole on one line.
  if [[ -z "$destdir" ]] && command -v man >/dev/null; then
    checks=$((checks + 1))
    MANWIDTH=80 man -l "$prefix/share/man/man1/zufra.1" 2>/dev/null |
      grep -qF "$prefix/share/doc/zufra/docs/result-file.md" ||
      fail "zufra(1) under '$prefix' does not name $prefix/share/doc/zufra/docs/result-file.md whole"
  fi
  DESTDIR=$destdir cmake --build "$build" --target uninstall >"$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log"; fail "uninstall from '$prefix'"; return; }
  after=$(tree "$root")
  checks=$((checks + 1))
  [[ "$after" == "$before" ]] ||
    fail "uninstall from '$prefix' left: $(diff <(echo "$before") <(echo "$after") | grep '^>')"
}

# A prefix that did not exist, two folders deep, with spaces.
mkdir "$work/fresh"
round "$work/fresh" "$work/fresh/my apps/zufra 1"
# A prefix in use: another tool's file and an empty folder that were there
# before stay.
mkdir -p "$work/used/bin" "$work/used/share/man" "$work/used/share/doc"
touch "$work/used/bin/other tool"
round "$work/used" "$work/used"
checks=$((checks + 1))
test -f "$work/used/bin/other tool" -a -d "$work/used/share/man" || fail "removed what was there"
# Twice into the same prefix, then one uninstall: the folders the first made go too.
mkdir "$work/twice"
cmake --install "$build" --prefix "$work/twice/p" >/dev/null
cmake --install "$build" --prefix "$work/twice/p" >/dev/null
cmake --build "$build" --target uninstall >/dev/null
checks=$((checks + 1))
test -z "$(tree "$work/twice")" || fail "after two installs, left: $(tree "$work/twice")"
# An install into another prefix while the last is still in place stops
# before it puts anything there; after the uninstall it goes ahead.
mkdir "$work/other"
cmake --install "$build" --prefix "$work/other/first" >/dev/null
checks=$((checks + 1))
if cmake --install "$build" --prefix "$work/other/second" >"$work/install.log" 2>&1; then
  fail "a second install into another prefix went ahead"
fi
[[ ! -e "$work/other/second" ]] || fail "the refused install left: $(tree "$work/other/second")"
grep -q "is still in place" "$work/install.log" || fail "refused without saying why: $(cat "$work/install.log")"
cmake --build "$build" --target uninstall >/dev/null
cmake --install "$build" --prefix "$work/other/second" >/dev/null || fail "install after the uninstall"
cmake --build "$build" --target uninstall >/dev/null
test -z "$(tree "$work/other")" || fail "left: $(tree "$work/other")"
# A relative prefix, under the folder the install runs in; the uninstall,
# run from anywhere, finds what it put there. Each run has a time limit.
mkdir "$work/relative"
checks=$((checks + 1))
if (cd "$work/relative" && timeout 120 cmake --install "$build" --prefix "rel apps" >/dev/null 2>&1); then
  test -x "$work/relative/rel apps/bin/zufra" || fail "relative prefix: not under the working folder"
  timeout 120 cmake --build "$build" --target uninstall >/dev/null 2>&1 || fail "uninstall from a relative prefix"
  test -z "$(tree "$work/relative")" || fail "relative prefix: the uninstall left $(tree "$work/relative")"
else
  fail "install into a relative prefix (status $?; 124 is the time limit)"
fi
# Staged with DESTDIR, as a package build does.
mkdir "$work/staged"
round "$work/staged" /usr "$work/staged/stage dir"

echo "$((checks - failures)) passed, $failures failed"
exit $((failures > 0))
