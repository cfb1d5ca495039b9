#!/usr/bin/env bash
# The file-operation suites on a real FUSE folder (bindfs), where
# renameat2(RENAME_NOREPLACE) answers EINVAL: every test program's temporary
# folders live on the mount, and each run must have moved something the
# other way (KELVO_TEST_RENAME_FAULT=observe checks that).
#
#   file-operations-on-fuse.sh BIN_DIR PROGRAM:FILTER...
#
# Exits 77 (skipped) with the reason when bindfs, /dev/fuse or the right to
# mount is missing.
set -euo pipefail
bin=$1; shift
command -v bindfs >/dev/null || { echo "bindfs is not installed: skipped"; exit 77; }
[[ -c /dev/fuse && -r /dev/fuse && -w /dev/fuse ]] || { echo "no usable /dev/fuse: skipped"; exit 77; }
unmount=fusermount3
command -v $unmount >/dev/null || unmount=fusermount
command -v $unmount >/dev/null || { echo "neither fusermount3 nor fusermount: skipped"; exit 77; }

scratch=$(mktemp -d)
mounted=
finish() {
  if [[ -n $mounted ]]; then
    # A test program's file may still be closing: retry the unmount briefly.
    for _ in $(seq 50); do $unmount -u "$scratch/mount" 2>/dev/null && break; sleep 0.1; done
  fi
  rm -rf "$scratch" || true
}
trap finish EXIT
mkdir -p "$scratch/backing" "$scratch/mount"
if ! bindfs --no-allow-other "$scratch/backing" "$scratch/mount" 2>"$scratch/bindfs.err"; then
  echo "bindfs could not mount here ($(head -c 300 "$scratch/bindfs.err")): skipped"
  exit 77
fi
mounted=1

status=0
for run in "$@"; do
  program=${run%%:*}; filter=${run#*:}
  echo "== $program --gtest_filter=$filter on bindfs"
  TMPDIR="$scratch/mount" KELVO_TEST_RENAME_FAULT=observe \
    "$bin/$program" --gtest_filter="$filter" --gtest_brief=1 || status=1
done
exit $status
