#!/usr/bin/env bash
# Times eccsweep checking a 700 MiB raw image in the page cache, side by side
# with md5sum reading the same file, then images of a badly damaged disc
# (10% and 100% of the sectors random bytes after their header), then its
# repair of a damaged copy beside cp, and shows that its peak memory does not
# grow with the image.
# Prints markdown tables.
#
#   bench/eccsweep/run.sh [BUILD_DIR]     (default: build of this checkout)
#
# Builds nothing (bench_eccsweep_image comes with the build); needs hyperfine
# (Debian: apt-get install hyperfine) and GNU time (/usr/bin/time) for the
# memory table. Data goes to a temporary directory on the disk that holds
# $TMPDIR (default /tmp), about 2.7 GB.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
sweep=$build/bin/eccsweep
make_image=$build/bench/bench_eccsweep_image
for program in "$sweep" "$make_image"; do
  [[ -x $program ]] || { echo "no $program: build it first" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is missing (apt-get install hyperfine)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/cdkit-eccsweep-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# 312,076 sectors of 2352 bytes: 700 MiB.
sectors=312076
echo "making images in $work ..." >&2
"$make_image" clean.bin $sectors
"$make_image" damaged.bin $sectors 1000
"$make_image" small.bin 1000
# 100,000 sectors (235 MB) each: a hopeless sector costs a search no more,
# but a run of them is still checked sector by sector.
hopeless_sectors=100000
"$make_image" hopeless10.bin $hopeless_sectors 0 $((hopeless_sectors / 10))
"$make_image" hopeless100.bin $hopeless_sectors 0 $hopeless_sectors
cat clean.bin damaged.bin hopeless10.bin hopeless100.bin >/dev/null  # into the page cache
sync

# hyperfine ignores the status (uncorrectable sectors end eccsweep with one
# of its own), so first make sure each timed run does the work it is timed
# for: every damaged sector of the hopeless images met and given up at once.
expect_hopeless() {
  local line
  line=$("$sweep" --check "$1" 2>/dev/null | grep '^hopeless: ' || true)
  if [[ $line != "hopeless: $2 of the uncorrectable"* ]]; then
    echo "eccsweep --check $1 did not find its $2 hopeless sectors (got: ${line:-no hopeless line}): no figures" >&2
    exit 1
  fi
}
expect_hopeless hopeless10.bin $((hopeless_sectors / 10))
expect_hopeless hopeless100.bin $hopeless_sectors

median() { grep -o '"median": *[0-9.e+-]*' "$1" | sed -n "${2}p" | sed 's/.*: *//'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.0f ms", s * 1000 }'; }
mean() { awk -v a="$1" -v b="$2" 'BEGIN { print (a + b) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
bytes=734002752
rate() { awk -v s="$1" -v b="$bytes" 'BEGIN { printf "%.0f MB/s", b / s / 1e6 }'; }

# compare NAME PEER_NAME GOAL_TEXT MAX_RATIO RUNS OURS PEER [PREPARE]
# Each pair runs twice, in both orders; a program's figure is the mean of
# its two medians. eccsweep ends with 1 on the damaged image (repaired).
rows=()
compare() {
  local name=$1 peer=$2 goal=$3 max=$4 runs=$5 ours=$6 theirs=$7 prepare="${8:-true}; sync"
  echo "timing $name against $peer ..." >&2
  hyperfine --style none --warmup 1 --runs "$runs" -i --prepare "$prepare" \
    --export-json "$work/t1.json" "$ours" "$theirs" >/dev/null
  hyperfine --style none --warmup 1 --runs "$runs" -i --prepare "$prepare" \
    --export-json "$work/t2.json" "$theirs" "$ours" >/dev/null
  local a b r met
  a=$(mean "$(median "$work/t1.json" 1)" "$(median "$work/t2.json" 2)")
  b=$(mean "$(median "$work/t1.json" 2)" "$(median "$work/t2.json" 1)")
  r=$(ratio "$a" "$b")
  met=$(awk -v r="$r" -v m="$max" 'BEGIN { print (m == "") ? "" : (r <= m) ? "yes" : "NO" }')
  rows+=("| $name | $(ms "$a") ($(rate "$a")) | $peer | $(ms "$b") ($(rate "$b")) | $r | $goal | $met |")
}

compare "eccsweep --check, 700 MiB, every sector good" "md5sum" "≤ 1.00" 1.00 8 \
  "$sweep --check clean.bin" "md5sum clean.bin"
compare "eccsweep --check, 700 MiB, 312 sectors damaged" "md5sum" "≤ 1.00" 1.00 8 \
  "$sweep --check damaged.bin" "md5sum damaged.bin"
bytes=$((hopeless_sectors * 2352))
compare "eccsweep --check, 235 MB, 10% of sectors hopeless" "md5sum" "≤ 1.50" 1.50 8 \
  "$sweep --check hopeless10.bin" "md5sum hopeless10.bin"
compare "eccsweep --check, 235 MB, every sector hopeless" "md5sum" "≤ 2.00" 2.00 8 \
  "$sweep --check hopeless100.bin" "md5sum hopeless100.bin"
bytes=734002752
compare "eccsweep, 700 MiB, 312 sectors repaired, copy written" "cp" "" "" 3 \
  "$sweep damaged.bin" "cp damaged.bin copy.bin" "rm -f damaged.fixed.bin damaged.fixed.cue copy.bin"
# The repair against what it cannot do with less: the check it makes and
# a copy of the image.
compare "eccsweep, 700 MiB, 312 sectors repaired, copy written" "eccsweep --check + cp" "≤ 1.20" 1.20 5 \
  "$sweep damaged.bin" "$sweep --check damaged.bin; cp damaged.bin copy.bin" \
  "rm -f damaged.fixed.bin damaged.fixed.cue copy.bin"
rm -f damaged.fixed.bin damaged.fixed.cue copy.bin

echo
echo "| program and work | median | peer | peer median | ratio | goal | met |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"

if [[ ! -x /usr/bin/time ]]; then
  echo; echo "(no /usr/bin/time: memory table left out)"
  exit 0
fi
echo "measuring peak memory ..." >&2
peak() { /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1 || true; cat "$work/rss"; }
echo
echo "| eccsweep --check | peak RSS |"
echo "|---|---|"
echo "| 1,000 sectors (2.4 MB) | $(peak "$sweep" --check small.bin) KiB |"
echo "| 312,076 sectors (734 MB) | $(peak "$sweep" --check clean.bin) KiB |"
