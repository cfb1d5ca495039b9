#!/usr/bin/env bash
# Launch time as a user sees it: starts Kelvo under Xvfb on a folder and
# times, from the launch, the window's mapping, its first painted pixels, the
# first change of the sidebar's tree area after that (the rows appearing) and
# its last change (the rows as they stay):
#
#   bench/launch-under-xvfb.sh BIN_DIR FOLDER [RUNS] [PICTURES_DIR]
#
# BIN_DIR/kelvo is started; LAUNCH_PROGRAM names another program in BIN_DIR
# (the bare window's floor, LaunchFloor). LAUNCH_DISPLAY picks the Xvfb
# display number (a free one when unset: others may run it at once).
# LAUNCH_PRELOAD names libraries loaded into the program before it starts
# (LD_PRELOAD), to see what a library costs a launch in the same run.
#
# Kelvo's own launch steps (KELVO_TRACE_LAUNCH) are shown beside them: main()
# entered, the application object made, the window made and shown, its first
# expose, and the turn after its first frame.
#
# Each run starts in a private HOME, XDG folders and KELVO_SUPPORT_DIR (a new
# user: no session, no running Kelvo to hand over to). The window's pixels
# are read every few milliseconds by launch-watch.c (built here with cc and
# Xlib); given a folder, every picture in which the tree area changed is kept
# there as RUN-N.png, to check what the times stand for.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd)
folder=$(cd "$2" && pwd)
runs=${3:-3}
pictures=${4:-}
command -v xdotool >/dev/null || { echo "xdotool is missing" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'kill ${program:-} ${server:-} 2>/dev/null || true; rm -rf "$scratch"' EXIT
cc -O2 -o "$scratch/launch-watch" "$here/launch-watch.c" -lX11
source "$here/../scripts/xvfb.sh"
start_xvfb 1400x1000x24 "${LAUNCH_DISPLAY:+:$LAUNCH_DISPLAY}"
now() { date +%s%N; }

printf '%-4s %10s %10s %10s %10s %8s %8s %8s %8s %8s\n' run mapped_ms painted_ms rows_ms settled_ms \
  main application shown exposed framed
for run in $(seq "$runs"); do
  home=$scratch/run-$run
  mkdir -p "$home"/{home,config,data,runtime,support,frames}
  chmod 700 "$home/runtime"
  start=$(now)
  DISPLAY=$display HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
    XDG_RUNTIME_DIR=$home/runtime KELVO_SUPPORT_DIR=$home/support QT_QPA_PLATFORM=xcb KELVO_TRACE_LAUNCH=1 \
    LD_PRELOAD="${LAUNCH_PRELOAD:-}" \
    "$bin/${LAUNCH_PROGRAM:-kelvo}" "$folder" >"$home/out.log" 2>&1 &
  program=$!
  window=
  while [[ -z $window ]]; do
    window=$(DISPLAY=$display xdotool search --onlyvisible --pid "$program" 2>/dev/null | head -1 || true)
  done
  mapped=$((($(now) - start) / 1000000))
  # The tree's rows: below the search field, above the footer, left of the divider.
  DISPLAY=$display "$scratch/launch-watch" "$window" "$start" 0 215 230 440 3000 20000 \
    ${pictures:+"$home/frames"} >"$home/watch"
  painted=$(awk '/^painted/ { print $2 }' "$home/watch")
  rows=$(awk -v p="${painted:-0}" '/^changed/ && $2 > p { print $2; exit }' "$home/watch")
  settled=$(awk '/^changed/ { t = $2 } END { print t }' "$home/watch")
  steps=()
  for step in main application shown exposed painted; do
    steps+=("$(awk -v s="$step" -v t="$start" '$1 == "[launch]" && $2 == s { printf "%d", ($3 - t) / 1000000; exit }' \
      "$home/out.log")")
  done
  printf '%-4s %10s %10s %10s %10s %8s %8s %8s %8s %8s\n' "$run" "$mapped" "${painted:--}" "${rows:--}" \
    "${settled:--}" "${steps[0]:--}" "${steps[1]:--}" "${steps[2]:--}" "${steps[3]:--}" "${steps[4]:--}"
  if [[ -n $pictures ]]; then
    mkdir -p "$pictures"
    for frame in "$home"/frames/*.ppm; do
      [[ -e $frame ]] && convert "$frame" "$pictures/$run-$(basename "$frame" .ppm).png"
    done
  fi
  kill "$program"
  wait "$program" 2>/dev/null || true
  program=
done
