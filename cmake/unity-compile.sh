#!/usr/bin/env bash
# Compiler launcher for unity batches: unity-compile.sh <compile command...>
#
# A unity batch puts a folder's sources into one translation unit, so two
# files that each define a file-local helper of the same name (a `Case`
# struct, a `readFile` function) no longer compile together, though each
# compiles alone. Files merged from different branches can meet that way
# without either branch seeing it. When a batch fails, its files are compiled
# one by one with the same command and joined into the batch's object
# (`ld -r`), so the build goes on and only says which batch clashed; a real
# error still fails in the file that has it. Other sources pass straight through.
set -uo pipefail

args=("$@")
source="" output="" depfile=""
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    -c) source=${args[i + 1]} ;;
    -o) output=${args[i + 1]} ;;
    -MF) depfile=${args[i + 1]} ;;
  esac
done
if [[ "$source" != *Unity/unity_*.cxx || -z "$output" ]]; then
  exec "${args[@]}"
fi

errors=$(mktemp)
trap 'rm -f "$errors" "$output".part*' EXIT
if "${args[@]}" 2>"$errors"; then
  cat "$errors" >&2
  exit 0
fi

# The command with its source, object and dependency file replaced.
command_for() { # <source> <object> <depfile>
  local -a replaced=("${args[@]}")
  for ((i = 0; i < ${#replaced[@]}; i++)); do
    case "${replaced[i]}" in
      -c) replaced[i + 1]=$1 ;;
      -o) replaced[i + 1]=$2 ;;
      -MF) replaced[i + 1]=$3 ;;
    esac
  done
  printf '%s\0' "${replaced[@]}"
}

mapfile -t members < <(sed -n 's/^#include "\(.*\)"$/\1/p' "$source")
parts=()
failed=0
for ((n = 0; n < ${#members[@]}; n++)); do
  part="$output.part$n.o"
  mapfile -d '' -t command < <(command_for "${members[n]}" "$part" "$part.d")
  "${command[@]}" || failed=1
  parts+=("$part")
done
if ((failed)); then
  exit 1
fi
ld -r -o "$output" "${parts[@]}" || exit 1
# The batch's dependency file lists every header the batch reads; the
# preprocessor alone writes it, as it did before the clash.
if [[ -n "$depfile" ]]; then
  mapfile -d '' -t command < <(command_for "$source" /dev/null "$depfile")
  for ((i = 0; i < ${#command[@]}; i++)); do
    [[ "${command[i]}" == -c ]] && command[i]=-E
    [[ "${command[i]}" == -MT ]] && command[i + 1]=$output
  done
  "${command[@]}" 2>/dev/null || exit 1
fi
echo "unity-compile: the files of $(basename "$source") clash when compiled together; compiled one by one" >&2
grep -m 4 -E 'error:|previously (defined|declared) here' "$errors" | sed 's/^/unity-compile:   /' >&2
