#!/usr/bin/env bash
# Lists the functions of kelvo that a launch runs until it settles, with an
# empty note, a 1 MB note of code, the same from its first fence on, and one
# of prose open (callgrind, under Xvfb, bench/memory-under-xvfb.sh), into
# cmake/kelvo-code-order.txt: one mangled name a line, the empty launch's
# first, then those only an opening note runs, each part sorted. A static
# build places them together at the front of the program's code
# (Sources/CMakeLists.txt). Spread among the rest they touched nearly every
# 64 KB of it, and the system maps 64 KB around each page touched, all of it
# counted resident.
#
#   scripts/code-order.sh [BIN_DIR]    (build/release/bin by default)
#
# Run it again after large changes: a function the list misses works all the
# same, placed among the rest; a name that no longer exists is passed over.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$(cd "${1:-$here/build/release/bin}" && pwd)
profiles=$(mktemp -d)
trap 'rm -rf "$profiles"' EXIT
CALLGRIND=$profiles CALLGRIND_FLAGS=--demangle=no NOTES="empty code-1MB fenced-1MB prose-1MB" \
  bash "$here/bench/memory-under-xvfb.sh" "$bin" >/dev/null
# callgrind names an object or a function in full the first time, as
# "(id) name", and by "(id)" after, ids counting afresh in each file. A
# function with a cost of its own in kelvo has a "fn=" line under kelvo's
# "ob=" (a recursive call's name carries "'depth").
names() {
  awk -v program="$bin/kelvo" '
    FNR == 1 { delete objects; delete functions; inside = 0 }
    function named(field, table,    id) {
      id = field; sub(/\).*/, "", id); sub(/^\(/, "", id)
      if (field ~ /^\([0-9]+\) /) { sub(/^\([0-9]+\) /, "", field); table[id] = field }
      return id in table ? table[id] : field
    }
    /^ob=/ { inside = (named(substr($0, 4), objects) == program) }
    /^cob=/ { named(substr($0, 5), objects) }
    /^cfn=/ { named(substr($0, 5), functions) }
    # Code without a symbol of its own is named by its address.
    /^fn=/ {
      name = named(substr($0, 4), functions); sub(/\x27[0-9]+$/, "", name)
      if (inside && name ~ /^[A-Za-z_][A-Za-z0-9_.$]*$/) print name
    }
  ' "$@" | LC_ALL=C sort -u
}
# Every launch's functions first, then those only a note's opening runs:
# a launch with a short note then touches the front of the code alone.
names "$profiles"/callgrind.kelvo.empty.*.1 > "$profiles/launch"
names "$profiles"/callgrind.kelvo.*.1 | LC_ALL=C comm -23 - "$profiles/launch" > "$profiles/notes"
cat "$profiles/launch" "$profiles/notes" > "$here/cmake/kelvo-code-order.txt"
echo "$(wc -l < "$profiles/launch") + $(wc -l < "$profiles/notes") functions in cmake/kelvo-code-order.txt"
