#!/usr/bin/env bash
# Builds the benchmarks in a release build and runs them (or the named ones).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
names=("$@")
if ((${#names[@]} == 0)); then
  mapfile -t names < <(cd build/release/bin && ls *Bench)
fi
for name in "${names[@]}"; do
  build/release/bin/"$name"
done
