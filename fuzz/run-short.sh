#!/usr/bin/env bash
# Builds the fuzz targets (clang, -DCDKIT_FUZZ=ON) into BUILD (build-fuzz)
# and runs each one for SECONDS (20) from its seed corpus in fuzz/corpus/,
# with its dictionary when it has one. A crash, a broken property or a unit
# that runs over 10 s (a hang) fails the
# script, with the target's report and the reproducer's bytes printed.
#
#   fuzz/run-short.sh [BUILD] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-20}

cmake -B "$build" -DCDKIT_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build "$build" -j2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
for target in "$build"/fuzz/fuzz_*; do
  [[ -x $target ]] || continue
  name=${target##*/fuzz_}
  corpus=$work/$name
  mkdir -p "$corpus"
  seeds=()
  [[ -d fuzz/corpus/$name ]] && seeds=("fuzz/corpus/$name")
  dict=()
  [[ -f fuzz/$name.dict ]] && dict=("-dict=fuzz/$name.dict")
  echo "== fuzz $name (${seconds} s) =="
  if "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$work/$name-" \
      "${dict[@]}" "$corpus" "${seeds[@]}" >"$work/$name.log" 2>&1; then
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "$work/$name.log" || true
  else
    failed+=("$name")
    tail -n 60 "$work/$name.log"
    for reproducer in "$work/$name"-*; do
      [[ -f $reproducer ]] || continue
      echo "-- reproducer ${reproducer##*/} ($(stat -c %s "$reproducer") bytes):"
      od -A d -t x1 -v "$reproducer" | head -n 64
      echo "-- base64: $(base64 -w0 "$reproducer")"
    done
  fi
done
if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing found nothing"
