#!/usr/bin/env bash
# A campaign of one target counted in CPU time, not wall-clock time: the
# target runs at nice 19 (beside builds and tests) from CORPUS, which it
# grows, and its seeds, and is stopped with SIGINT once the process has had
# CPU_SECONDS of processor time (user and system), so that it prints its
# final figures. Findings go to CORPUS/../found-TARGET/. CDKIT_FUZZ_FORMAT and
# other settings a target reads pass through.
#
#   fuzz/campaign.sh [BUILD] TARGET CPU_SECONDS CORPUS
#   fuzz/campaign.sh build-fuzz image_formats 3600 /tmp/corpus-image_formats
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz
if [[ $# -eq 4 ]]; then
  build=$1
  shift
fi
name=$1 budget=$2 corpus=$3
target=$build/fuzz/fuzz_$name
[[ -x $target ]] || { echo "no $target: build the fuzz targets first (fuzz/README.md)" >&2; exit 2; }
found=$(dirname "$corpus")/found-$name
mkdir -p "$corpus" "$found"
seeds=()
[[ -d fuzz/corpus/$name ]] && seeds=("fuzz/corpus/$name")
dict=()
[[ -f fuzz/$name.dict ]] && dict=("-dict=fuzz/$name.dict")

nice -n 19 "$target" -print_final_stats=1 -timeout=600 "${dict[@]}" \
  -artifact_prefix="$found/" "$corpus" "${seeds[@]}" &
pid=$!
ticks=$(getconf CLK_TCK)
while kill -0 "$pid" 2>/dev/null; do
  # Fields 14 and 15 of /proc/PID/stat: user and system time in ticks.
  read -r -a stat <"/proc/$pid/stat" || break
  if (((stat[13] + stat[14]) / ticks >= budget)); then
    kill -INT "$pid"
    break
  fi
  sleep 10
done
status=0
wait "$pid" || status=$?
# Stopped by us, libFuzzer ends with 72.
((status == 72)) && status=0
echo "campaign: $name, $budget CPU-seconds, exit status $status, findings in $found: $(ls "$found" | wc -l)"
exit "$status"
