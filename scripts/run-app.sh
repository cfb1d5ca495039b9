#!/usr/bin/env bash
# Sets up, builds and launches Kelvo. Arguments are passed to the program.
# Shares the test command's build (build/test): after scripts/test.sh nothing
# is left to compile; on a fresh checkout only the program and its modules are.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
bash scripts/setup.sh
cmake --preset test >/dev/null
cmake --build --preset test -j "${JOBS:-$(nproc)}" --target kelvo
exec build/test/bin/kelvo "$@"
