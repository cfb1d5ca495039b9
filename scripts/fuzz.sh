#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-19 (installed here, not by setup.sh:
# the main build and tests need no clang) and runs one target or all of them.
#
# Usage: scripts/fuzz.sh [target|all] [seconds]
#   target   markdown, styling, html, tex, note_decoding, directive_arguments,
#            editing, or "all" (the default)
#   seconds  fuzzing time per target (default 60)
# Environment: FUZZ_JOBS  targets run side by side when running all (default 3)
#              FUZZ_ARGS  extra libFuzzer arguments
#
# New inputs go to build/fuzz/corpus/<target> (the repository's seeds in
# fuzz/corpus/<target> are read, never written); crashes, timeouts and
# out-of-memory inputs to build/fuzz/findings/<target>; the log of each run
# to build/fuzz/logs/<target>.log.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

targets=(markdown styling html tex note_decoding directive_arguments editing)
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
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_C_COMPILER=clang-19 \
  -DKELVO_BUILD_FUZZERS=ON -DKELVO_BUILD_TESTS=OFF -DKELVO_BUILD_BENCHMARKS=OFF >/dev/null

if [ "$which" = all ]; then
  selected=("${targets[@]}")
else
  selected=("$which")
fi
cmake --build "$build" -j "${BUILD_JOBS:-3}" --target "${selected[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run() {
  local target=$1
  local corpus=$build/corpus/$target findings=$build/findings/$target
  mkdir -p "$corpus" "$findings" "$build/logs"
  # Fork mode with crashes ignored keeps the whole time budget running after a
  # finding; every finding is kept in the findings folder.
  # shellcheck disable=SC2086
  nice -n 19 "$build/bin/fuzz_$target" "$corpus" "fuzz/corpus/$target" \
    -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$findings/" -print_final_stats=1 ${FUZZ_ARGS:-} \
    >"$build/logs/$target.log" 2>&1 || true
  echo "fuzz: $target done: $(grep -c '' <(ls "$findings")) findings, log $build/logs/$target.log"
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
