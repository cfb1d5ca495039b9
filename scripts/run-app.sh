#!/usr/bin/env bash
# Sets up, builds and launches Kelvo. Arguments are passed to the program.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
bash scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target kelvo
exec build/dev/bin/kelvo "$@"
