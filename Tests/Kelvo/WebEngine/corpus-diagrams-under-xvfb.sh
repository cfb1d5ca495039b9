#!/usr/bin/env bash
# The corpus note (3 MB, Mermaid diagrams among thousands of code fences)
# opens in the real Kelvo under Xvfb, its diagrams are drawn by the render
# helper, and the window takes typing and saves it; Kelvo is alive throughout.
#
#   corpus-diagrams-under-xvfb.sh BIN_DIR SOURCE_DIR
#
# Exits 77 (skipped) when the public corpus is not beside the checkout.
# KELVO_PICTURE_DIR keeps a picture of the screen once the diagrams are drawn.
set -euo pipefail
bin=$1; source=$2
corpus=$source/../shared/bench/corpus
if [[ ! -f $corpus/corpus.md ]]; then
  common=$(git -C "$source" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
  corpus=$(dirname "${common:-/nonexistent/.git}")/../shared/bench/corpus
fi
[[ -f $corpus/corpus.md ]] || { echo "no corpus beside the checkout: skipped"; exit 77; }

scratch=$(mktemp -d)
# Kelvo quits gracefully on SIGTERM and writes its support folder while it
# does: wait for it and its helper to end before removing the scratch.
finish() {
  if [[ -n ${program:-} ]]; then
    local helpers; helpers=$(pgrep -P "$program" || true)
    kill "$program" 2>/dev/null || true
    { sleep 20; kill -9 "$program"; } >/dev/null 2>&1 & local watchdog=$!
    wait "$program" 2>/dev/null || true
    kill "$watchdog" 2>/dev/null || true
    for pid in $helpers; do
      for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    done
  fi
  kill ${server:-} 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch" || true
}
trap finish EXIT
mkdir -p "$scratch"/{home,config,data,runtime,support,notes}
chmod 700 "$scratch/runtime"
note=$scratch/notes/diagrams.md
# Diagrams are drawn as they come near the screen and the corpus's first is
# far down: one more sits at the top, under the line that is typed on.
{ printf 'diagrams\n\n\n```mermaid\ngraph TD\n  A --> B\n```\n\n'; cat "$corpus/corpus.md"; } > "$note"
size=$(stat -c %s "$note")
fences=$(grep -c '^```mermaid' "$note")
echo "note of $size bytes with $fences Mermaid fences"

source "$source/scripts/xvfb.sh"
start_xvfb 1400x1000x24
DISPLAY=$display HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data \
  XDG_RUNTIME_DIR=$scratch/runtime KELVO_SUPPORT_DIR=$scratch/support QT_QPA_PLATFORM=xcb \
  "$bin/kelvo" "$note" >"$scratch/out.log" 2>&1 &
program=$!
alive() { kill -0 "$program" 2>/dev/null || { echo "Kelvo ended: $1"; tail -20 "$scratch/out.log"; exit 1; }; }

window=$(DISPLAY=$display timeout 120 xdotool search --sync --onlyvisible --pid "$program" | head -1)
alive "before its window showed"
# The helper starts for the diagram in view at the top, then draws it.
for _ in $(seq 120); do pgrep -P "$program" -x kelvo-render >/dev/null && break; sleep 1; done
pgrep -P "$program" -x kelvo-render >/dev/null || { echo "the render helper never started"; exit 1; }
ticks=$(getconf CLK_TCK)
cpu() { local total=0; for pid in "$@"; do total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0))); done; echo $total; }
for _ in $(seq 180); do
  helper=$(pgrep -P "$program" -x kelvo-render || true)
  before=$(cpu "$program" $helper); sleep 1; after=$(cpu "$program" $helper)
  (( after - before < ticks / 20 )) && break
done
alive "while the diagrams were drawn"
[[ -n ${KELVO_PICTURE_DIR:-} ]] && DISPLAY=$display import -window root "$KELVO_PICTURE_DIR/corpus-diagrams.png" || true

DISPLAY=$display xdotool windowactivate --sync "$window" 2>/dev/null || DISPLAY=$display xdotool windowfocus --sync "$window"
# On the second line: the first names the note's file.
DISPLAY=$display xdotool key ctrl+Home Down Home
DISPLAY=$display xdotool type --delay 30 "typed under Xvfb "
# The autosave (0.15 s to settle, then 2 s) of a 3 MB note, on a busy machine.
for _ in $(seq 30); do sleep 1; (( $(cat "$scratch"/notes/*.md | wc -c) > size )) && break; done
alive "after typing"
[[ -n ${KELVO_PICTURE_DIR:-} ]] && DISPLAY=$display import -window root "$KELVO_PICTURE_DIR/corpus-diagrams-typed.png" || true
grown=$(( $(cat "$scratch"/notes/*.md | wc -c) - size ))
echo "the note grew by $grown bytes"
[[ $grown -eq 17 ]] || { echo "expected 17 bytes typed and saved"; exit 1; }
head -c 300 "$note" | grep -q "typed under Xvfb" || { echo "the typing is not at the start of the note"; exit 1; }
echo "ok"
