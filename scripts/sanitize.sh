#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UBSan (g++, the
# "sanitize" preset, build/sanitize) and runs every test under them. Leaks
# inside Qt and fontconfig are suppressed by scripts/sanitize.supp; any other
# report fails its test.
#
# Usage: scripts/sanitize.sh [ctest arguments]
# Environment: JOBS  build and test parallelism (default: the number of cores)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
bash scripts/setup.sh
jobs=${JOBS:-$(nproc)}
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
start=$(date +%s)
status=0
ctest --preset sanitize -j "$jobs" "$@" || status=$?
echo "sanitize: test suite took $(( $(date +%s) - start )) s"
exit "$status"
