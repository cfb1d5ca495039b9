#!/usr/bin/env bash
# Types characters into a program's window under Xvfb at a steady pace, as a
# user would, and reports the program's CPU time per key (user + system, from
# /proc, its idle CPU over the same time subtracted).
#
#   bench/type-under-xvfb.sh NOTE.md [KEYS] [DELAY_MS] -- PROGRAM [ARGS...]
#
# The note is copied first (the editor writes every edit back) into a folder
# of its own, under a first line "note": Kelvo names a note's file after its
# first line, and a corpus note whose first line is no valid file name (an
# HTML tag with a "/") could never be saved, so the check below would read
# keys that arrived as keys lost. The program is started with the copy's path
# as its last argument, in a private HOME, XDG folders and KELVO_SUPPORT_DIR,
# so it never hands itself to a running Kelvo. XVFB_DISPLAY=:N picks the
# server's display (a free one otherwise).
set -euo pipefail
note=$1; shift
keys=200; delay=100
if [[ $1 != -- ]]; then keys=$1; shift; fi
if [[ $1 != -- ]]; then delay=$1; shift; fi
shift # --
command -v xdotool >/dev/null || { echo "xdotool is missing (scripts/setup.sh installs it)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'kill "${program:-}" "${server:-}" 2>/dev/null || true; rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{home,config,data,runtime,support,notes}
chmod 700 "$scratch/runtime"
copy=$scratch/notes/note.md
{ echo note; cat "$note"; } > "$copy"
copied=$(stat -c %s "$copy")

source "$(dirname "$0")/../scripts/xvfb.sh"
start_xvfb 1280x1024x24 "${XVFB_DISPLAY:-}"

ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

DISPLAY=$display HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data \
  XDG_RUNTIME_DIR=$scratch/runtime KELVO_SUPPORT_DIR=$scratch/support QT_QPA_PLATFORM=xcb \
  "$@" "$copy" >"$scratch/out.log" 2>&1 &
program=$!

window=$(DISPLAY=$display timeout 60 xdotool search --sync --onlyvisible --pid "$program" | head -1)
DISPLAY=$display xdotool windowactivate --sync "$window" 2>/dev/null || DISPLAY=$display xdotool windowfocus --sync "$window"
# Opening and the first passes settle: until a second goes by with the
# program nearly idle (under 50 ms of CPU), a minute at most.
for _ in $(seq 60); do
  before=$(cpu "$program"); sleep 1
  (( $(cpu "$program") - before < ticks / 20 )) && break
done

rss_open=$(awk '/^VmRSS/ { print $2 }' "/proc/$program/status")
typing_seconds=$(awk -v k="$keys" -v d="$delay" 'BEGIN { print k * d / 1000 + 1 }')
idle_start=$(cpu "$program"); sleep "$typing_seconds"; idle_end=$(cpu "$program")

text=$(head -c "$keys" < /dev/zero | tr '\0' 'a')
start=$(cpu "$program")
DISPLAY=$display xdotool type --delay "$delay" "$text"
sleep 1 # the last pass and paint
end=$(cpu "$program")

rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$program/status")
# The editor saves what was typed: a note that did not grow took no keys (a
# window that does not save, as the QPlainTextEdit peer, always reads 0).
sleep 3 # the autosave: 0.15 s to settle, then 2 s
grown=$(( $(cat "$scratch"/notes/*.md | wc -c) - copied ))
echo "the note grew by $grown bytes"
awk -v s="$start" -v e="$end" -v is="$idle_start" -v ie="$idle_end" -v k="$keys" -v t="$ticks" \
  -v rss="$rss" -v open="$rss_open" 'BEGIN { printf "%.2f ms CPU per key (%d keys; idle %.1f ms over the same time); resident %.1f MB opened, %.1f MB after typing\n", ((e - s) - (ie - is)) * 1000 / t / k, k, (ie - is) * 1000 / t, open / 1024, rss / 1024 }'
