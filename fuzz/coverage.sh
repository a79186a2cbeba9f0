#!/usr/bin/env bash
# Line coverage of the parsers that a corpus reaches: builds the fuzz targets
# with clang's source coverage into BUILD (build-fuzz-cov), runs TARGET over
# each corpus folder given (no fuzzing: every input once), and prints
# llvm-cov's report for the source files given after --.
#
#   fuzz/coverage.sh [BUILD] TARGET CORPUS... -- FILE...
#   fuzz/coverage.sh build-fuzz-cov chd /tmp/corpus-chd fuzz/corpus/chd -- vdrive/formats/chd.cpp
#
# The environment a target reads (CDKIT_FUZZ_FORMAT) passes through.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz-cov
if [[ $1 != -* && ! -e fuzz/$1.cpp ]]; then
  build=$1
  shift
fi
target=$1
shift
corpora=()
while [[ $# -gt 0 && $1 != -- ]]; do
  corpora+=("$1")
  shift
done
[[ ${1:-} == -- ]] && shift
files=("$@")

cmake -B "$build" -DCDKIT_FUZZ=ON -DCDKIT_FUZZ_COVERAGE=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build "$build" -j2 --target "fuzz_$target" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each input once; -runs=0 runs the corpus and stops.
LLVM_PROFILE_FILE="$work/run-%p.profraw" "$build/fuzz/fuzz_$target" -runs=0 \
  "${corpora[@]}" >"$work/run.log" 2>&1 || { tail -20 "$work/run.log"; exit 1; }
llvm-profdata merge -sparse "$work"/run-*.profraw -o "$work/merged.profdata"
llvm-cov report "$build/fuzz/fuzz_$target" -instr-profile="$work/merged.profdata" "${files[@]}"
