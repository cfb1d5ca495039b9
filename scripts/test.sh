#!/usr/bin/env bash
# Sets up, builds and runs every test, and says how long the build and the
# tests took. Usage: scripts/test.sh [ctest arguments]
# Environment: JOBS  build and test parallelism (default: the number of cores)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
bash scripts/setup.sh
jobs=${JOBS:-$(nproc)}
start=$(date +%s)
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
built=$(date +%s)
echo "test: build took $((built - start)) s"
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
status=0
ctest --preset test -j "$jobs" "$@" || status=$?
echo "test: tests took $(( $(date +%s) - built )) s"
exit "$status"
