#!/usr/bin/env bash
# Memory, launch time and CPU to idle of Kelvo beside its QPlainTextEdit
# peer, in one run under Xvfb:
#
#   bench/memory-under-xvfb.sh BIN_DIR [CORPUS_DIR]
#   NOTES="code-1MB prose-1MB" RUNS=3 bench/memory-under-xvfb.sh BIN_DIR
#   NOTE=FILE RUNS=N bench/memory-under-xvfb.sh BIN_DIR
#
# For each note (an empty one; 1 MB of the corpus with its code fences and no
# diagram; the same from its first fence on (fenced-1MB, only when NOTES
# names it); 1 MB of the corpus's prose lines, a paragraph each, with no fence;
# the corpus note with its Mermaid diagrams; NOTES names some of them) and
# each program (kelvo,
# PlainTextEditPeer), it starts the program on a copy of the note, times the
# launch to the first window shown on screen, waits until the program has
# settled (three seconds in a row under 50 ms of CPU each, two minutes at
# most), and reads resident and proportional memory from
# /proc/PID/smaps_rollup: of the program's own process, and apart from it of
# the render helper (kelvo-render) and of the helper with its web engine
# processes. XVFB_DISPLAY=:N picks the X display (one of its own for each run
# on a shared machine; a random one otherwise). REST_SECONDS=N reads the
# memory N seconds after the program settled instead of at once: Kelvo's
# JavaScript engine drops its compiled grammars once colouring has rested
# 30 seconds.
#
# Beside them: the CPU from the launch until settled (user + system, of the
# program, its helpers and what they have reaped), and the program's resident
# peak (VmHWM). NOTE=FILE measures that note alone (a huge one: its first line
# names it), RUNS=N times each program, taking turns; SETTLE_SECONDS bounds
# the wait for settling (120 by default). CPUS=LIST pins both programs to
# those cores (taskset), away from the machine's other work. Last come the
# ratios of Kelvo to its peer for each note (medians over the runs: its own
# process's resident memory, and the CPU to idle), with the machine's load
# before and after: only the ratios hold from one run to the next.
#
# CALLGRIND=DIR runs both programs under callgrind instead (everything slows
# some fifty times, so the figures of time and memory mean little) and keeps
# in DIR each run's count of instructions from the launch until settled, of
# all its threads: repeatable where the CPU to idle swings with the machine's
# load. callgrind_annotate DIR/callgrind.kelvo.NOTE.ROUND shows where they go;
# CALLGRIND_FLAGS adds callgrind's own options (scripts/code-order.sh keeps
# the names mangled).
set -euo pipefail
bin=$(cd "$1" && pwd)
# shared/ lies beside the main checkout, also when this runs from a worktree.
root=$(dirname "$0")/../..
if common=$(git -C "$(dirname "$0")" rev-parse --path-format=absolute --git-common-dir 2>/dev/null); then
  root=$common/../..
fi
corpus=${2:-$root/shared/bench/corpus}
[[ -n ${NOTE:-} || -f $corpus/corpus.md ]] || { echo "no corpus at $corpus" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is missing" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'kill ${program:-} ${server:-} 2>/dev/null || true; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/notes"
if [[ -n ${NOTE:-} ]]; then
  notes=$(basename "$NOTE" .md)
  cp "$NOTE" "$scratch/notes/$notes.md"
else
  notes=${NOTES:-empty code-1MB prose-1MB diagrams}
  # The first line names the note; Kelvo names a note's file after it.
  printf 'empty\n' > "$scratch/notes/empty.md"
  # 1 MB of the corpus, cut at a line, its diagram fences turned into plain code.
  { echo code; head -c 1048576 "$corpus/corpus.md" | sed '$d' | sed 's/^```mermaid/```text/'; } > "$scratch/notes/code-1MB.md"
  # The same from the corpus's first fence on: code on the first screen
  # starts the script engine while the note opens.
  fence=$(grep -b -m 1 '^```' "$corpus/corpus.md" | cut -d: -f1)
  { echo fenced; head -c $((fence + 1048576)) "$corpus/corpus.md" | tail -c 1048576 | sed '$d' \
      | sed 's/^```mermaid/```text/'; } > "$scratch/notes/fenced-1MB.md"
  # The corpus's lines that start with a letter, each a paragraph, over and
  # over until 1 MB: text to spell-check and style, nothing to colour.
  awk '/^[[:alpha:]]/ { sub(/[[:space:]]+$/, ""); line[n++] = $0 }
       END { print "prose\n"; for (size = 0; size < 1048576; size += length(line[i % n]) + 2) print line[i++ % n] "\n" }' \
    "$corpus/corpus.md" > "$scratch/notes/prose-1MB.md"
  { echo diagrams; cat "$corpus/corpus.md"; } > "$scratch/notes/diagrams.md"
fi
pin=()
[[ -n ${CPUS:-} ]] && pin=(taskset -c "$CPUS")
profiler=()
if [[ -n ${CALLGRIND:-} ]]; then
  mkdir -p "$CALLGRIND"
  CALLGRIND=$(cd "$CALLGRIND" && pwd)
fi

source "$(dirname "$0")/../scripts/xvfb.sh"
start_xvfb 1400x1000x24 "${XVFB_DISPLAY:-}"
ticks=$(getconf CLK_TCK)
# CPU ticks of some processes, summed; with what each has reaped of its
# children.
cpu() { local total=0; for pid in "$@"; do
  total=$((total + $(awk '{ print $14 + $15 + $16 + $17 }' "/proc/$pid/stat" 2>/dev/null || echo 0))); done; echo $total; }
# Resident and proportional kB of some processes, summed.
memory() { local r=0 p=0; for pid in "$@"; do
  read -r a b < <(awk '/^Rss:/ { r = $2 } /^Pss:/ { p = $2 } END { print r + 0, p + 0 }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo "0 0")
  r=$((r + a)); p=$((p + b)); done; echo "$r $p"; }
descendants() { local children; children=$(pgrep -P "$1" || true); for c in $children; do echo "$c"; descendants "$c"; done; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

echo "load before: $(uptime)"
printf '%-10s %-18s %9s %9s %9s %9s %9s %9s %10s %8s %8s\n' note program RSS_MB PSS_MB helperRSS helperPSS allRSS allPSS \
  launch_ms cpu_s peak_MB
for note in $notes; do
  for round in $(seq "${RUNS:-1}"); do
  for name in kelvo PlainTextEditPeer; do
    run=$scratch/run-$name-$note-$round
    mkdir -p "$run"/{home,config,data,runtime,support,notes}
    chmod 700 "$run/runtime"
    cp "$scratch/notes/$note.md" "$run/notes/"
    if [[ -n ${CALLGRIND:-} ]]; then
      profiler=(valgrind --tool=callgrind ${CALLGRIND_FLAGS:-} --callgrind-out-file="$CALLGRIND/callgrind.$name.$note.$round")
    fi
    start=$(date +%s%N)
    DISPLAY=$display HOME=$run/home XDG_CONFIG_HOME=$run/config XDG_DATA_HOME=$run/data \
      XDG_RUNTIME_DIR=$run/runtime KELVO_SUPPORT_DIR=$run/support QT_QPA_PLATFORM=xcb \
      "${pin[@]}" "${profiler[@]}" "$bin/$name" "$run/notes/$note.md" >"$run/out.log" 2>&1 &
    program=$!
    DISPLAY=$display timeout "${SETTLE_SECONDS:-120}" xdotool search --sync --onlyvisible --pid "$program" >/dev/null 2>&1
    shown=$(( ($(date +%s%N) - start) / 1000000 ))
    # Three quiet seconds in a row: colouring a note's fences goes on in
    # slices after the window shows, with pauses between them.
    quiet=0
    for _ in $(seq "${SETTLE_SECONDS:-120}"); do
      family=$(descendants "$program")
      before=$(cpu "$program" $family)
      sleep 1
      after=$(cpu "$program" $family)
      if (( after - before < ticks / 20 )); then quiet=$((quiet + 1)); else quiet=0; fi
      (( quiet >= 3 )) && break
    done
    spent=$(awk -v t="$(cpu "$program" $(descendants "$program"))" -v k="$ticks" 'BEGIN { printf "%.2f", t / k }')
    peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$program/status")
    sleep "${REST_SECONDS:-0}"
    read -r rss pss < <(memory "$program")
    helper=$(pgrep -P "$program" -x kelvo-render || true)
    hrss=0; hpss=0; arss=0; apss=0
    if [[ -n $helper ]]; then
      read -r hrss hpss < <(memory $helper)
      read -r arss apss < <(memory $helper $(descendants "$helper"))
    fi
    printf '%-10s %-18s %9s %9s %9s %9s %9s %9s %10s %8s %8s\n' "$note" "$name" "$(mb "$rss")" "$(mb "$pss")" \
      "$(mb "$hrss")" "$(mb "$hpss")" "$(mb "$arss")" "$(mb "$apss")" "$shown" "$spent" "$(mb "$peak")"
    echo "$rss" >> "$scratch/rss-$name-$note"
    echo "$spent" >> "$scratch/cpu-$name-$note"
    if [[ -n ${CALLGRIND:-} ]]; then
      # The counts up to here go to the file's first part (.1); the quitting
      # goes to the file itself.
      callgrind_control --dump=settled "$program" >/dev/null 2>&1
      instructions=$(awk '/^summary:/ { print $2 }' "$CALLGRIND/callgrind.$name.$note.$round.1")
      printf '%-10s %-18s %s M instructions to settle\n' "$note" "$name" "$(awk -v i="$instructions" 'BEGIN { printf "%.1f", i / 1e6 }')"
      echo "$instructions" >> "$scratch/ir-$name-$note"
    fi
    kill "$program"; wait "$program" 2>/dev/null || true
    program=
  done
  done
done
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for note in $notes; do
  awk -v note="$note" -v kr="$(median "$scratch/rss-kelvo-$note")" -v pr="$(median "$scratch/rss-PlainTextEditPeer-$note")" \
    -v kc="$(median "$scratch/cpu-kelvo-$note")" -v pc="$(median "$scratch/cpu-PlainTextEditPeer-$note")" \
    'BEGIN { printf "%-10s kelvo/peer resident %.2fx (%.1f / %.1f MB), CPU to idle %s\n", note, kr / pr, kr / 1024, pr / 1024,
             (pc > 0 ? sprintf("%.2fx", kc / pc) : "-") }'
  if [[ -n ${CALLGRIND:-} ]]; then
    awk -v note="$note" -v k="$(median "$scratch/ir-kelvo-$note")" -v p="$(median "$scratch/ir-PlainTextEditPeer-$note")" \
      'BEGIN { printf "%-10s kelvo/peer instructions to settle %.2fx (%.1f / %.1f M)\n", note, k / p, k / 1e6, p / 1e6 }'
  fi
done
echo "load after: $(uptime)"
