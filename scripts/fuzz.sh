#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-19 (installed here, not by setup.sh:
# the main build and tests need no clang) and runs one target or all of them.
#
# Usage: scripts/fuzz.sh [target|all] [seconds]
#   target   markdown, styling, html, tex, note_decoding, directive_arguments,
#            editing, theme_file, session_record, link_records, kelvo_url, automation_script,
#            or "all" (the default)
#   seconds  fuzzing time per target (default 60)
# Environment: FUZZ_JOBS   targets run side by side when running all (default 3)
#              FUZZ_ARGS   extra libFuzzer arguments
#              FUZZ_BUILD  0 runs the targets already built, without building
#
# New inputs go to build/fuzz/corpus/<target> (the repository's seeds in
# fuzz/corpus/<target> are read, never written); crashes, timeouts and
# out-of-memory inputs to build/fuzz/findings/<target>; the log of each run
# to build/fuzz/logs/<target>.log.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

targets=(markdown styling html tex note_decoding directive_arguments editing theme_file session_record link_records kelvo_url automation_script)
which=${1:-all}
seconds=${2:-60}
jobs=${FUZZ_JOBS:-3}

bash scripts/setup.sh
if ! command -v clang++-19 >/dev/null 2>&1 || ! dpkg-query -W -f='${Status}' libclang-rt-19-dev 2>/dev/null | grep -q 'install ok installed'; then
  echo "fuzz: installing clang-19 and libclang-rt-19-dev"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends clang-19 libclang-rt-19-dev >/dev/null
fi

build=build/fuzz
if [ "${FUZZ_BUILD:-1}" != 0 ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_C_COMPILER=clang-19 \
    -DKELVO_BUILD_FUZZERS=ON -DKELVO_BUILD_TESTS=OFF -DKELVO_BUILD_BENCHMARKS=OFF >/dev/null
fi

if [ "$which" = all ]; then
  selected=("${targets[@]}")
else
  selected=("$which")
fi
if [ "${FUZZ_BUILD:-1}" != 0 ]; then
  cmake --build "$build" -j "${BUILD_JOBS:-3}" --target "${selected[@]/#/fuzz_}"
fi

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer || true)}

run() {
  local target=$1
  local corpus=$build/corpus/$target findings=$build/findings/$target log=$build/logs/$target.log
  mkdir -p "$corpus" "$findings" "$build/logs"
  : >"$log"
  # The time-out is generous: under nice 19 on a busy machine a run can wait
  # seconds for the processor, and a starved input is no hang.
  # libFuzzer stops at its first finding; start it again until the time is
  # spent, so one finding does not cut a target's run short. (Fork mode does
  # the same but spends most of its time starting jobs on a busy machine.)
  local start end now
  start=$(date +%s)
  end=$((start + seconds))
  while now=$(date +%s); [ "$now" -lt "$end" ]; do
    # shellcheck disable=SC2086
    nice -n 19 "$build/bin/fuzz_$target" "$corpus" "fuzz/corpus/$target" \
      -max_total_time=$((end - now)) -timeout=30 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$findings/" -print_final_stats=1 ${FUZZ_ARGS:-} >>"$log" 2>&1 || true
    # A seed that fails at once would fail again on every start.
    if [ $(( $(date +%s) - now )) -lt 5 ] && [ $(( $(date +%s) )) -lt "$end" ]; then
      echo "fuzz: $target stopped early: an input of its corpus fails at once (see $log)" >&2
      break
    fi
  done
  echo "fuzz: $target ran $(( $(date +%s) - start )) s, $(find "$findings" -type f | wc -l) findings, log $log"
}

running=0
for target in "${selected[@]}"; do
  run "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
