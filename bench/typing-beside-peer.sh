#!/usr/bin/env bash
# Paced typing, CPU per key, in Kelvo's window beside its QPlainTextEdit peer,
# in one run under Xvfb: a 100 KB and a 1 MB note, the first bytes of the
# corpus cut at a line end, typed into by bench/type-under-xvfb.sh (200 keys,
# 100 ms apart, about 20 keys a second).
#
#   bench/typing-beside-peer.sh BIN_DIR [CORPUS_DIR]
#
# RUNS=N types N times into each program, taking turns, and reports the
# median; KEYS and DELAY_MS change the typing; CPUS=LIST pins both programs
# to those cores (taskset); XVFB_DISPLAY=:N types under that display. The
# machine's load is printed before and after: only the ratio holds from one
# run to the next. Kelvo's "grown" column is
# the bytes its note grew by, the keys that arrived (the peer saves nothing
# and always reads 0).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd)
corpus=${2:-$here/../../shared/bench/corpus}
[[ -f $corpus/corpus.md ]] || { echo "no corpus at $corpus" >&2; exit 1; }
keys=${KEYS:-200}
delay=${DELAY_MS:-100}
pin=()
[[ -n ${CPUS:-} ]] && pin=(taskset -c "$CPUS")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The first SIZE bytes of the corpus, cut at the last whole line.
cut() { head -c "$1" "$corpus/corpus.md" | sed '$d' > "$scratch/$2.md"; }
cut 102400 100KB
cut 1048576 1MB

median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load before: $(uptime)"
printf '%-6s %-18s %10s %7s\n' note program ms_per_key grown
for size in 100KB 1MB; do
  for round in $(seq "${RUNS:-1}"); do
    for name in kelvo PlainTextEditPeer; do
      out=$scratch/$size-$name-$round.log
      bash "$here/type-under-xvfb.sh" "$scratch/$size.md" "$keys" "$delay" -- "${pin[@]}" "$bin/$name" > "$out"
      awk '/ms CPU per key/ { print $1 }' "$out" >> "$scratch/$size-$name.ms"
      awk '/the note grew by/ { print $5 }' "$out" >> "$scratch/$size-$name.grown"
    done
  done
  for name in kelvo PlainTextEditPeer; do
    printf '%-6s %-18s %10.2f %7s\n' "$size" "$name" "$(median < "$scratch/$size-$name.ms")" \
      "$(median < "$scratch/$size-$name.grown")"
  done
  awk -v k="$(median < "$scratch/$size-kelvo.ms")" -v p="$(median < "$scratch/$size-PlainTextEditPeer.ms")" \
    -v s="$size" 'BEGIN { printf "%-6s %-18s %9.2fx\n", s, "kelvo/peer", k / p }'
done
echo "load after: $(uptime)"
