#!/usr/bin/env bash
# Times slicer, hexlist, keypeel and subpack side by side with their peers on
# the same data in the page cache, then shows that their peak memory does not
# grow with the size of the file. Prints markdown tables.
#
#   bench/files/run.sh [BIN_DIR]     (default: build/bin of this checkout)
#
# Builds nothing; needs hyperfine (Debian: apt-get install hyperfine), and
# GNU time (/usr/bin/time) for the memory table. Data goes to a temporary
# directory on the disk that holds $TMPDIR (default /tmp), about 1.1 GB.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../../build/bin}" && pwd)
for program in slicer hexlist keypeel subpack; do
  [[ -x $bin/$program ]] || { echo "no $bin/$program: build it first" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is missing (apt-get install hyperfine)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/cdkit-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "making data in $work ..." >&2
head -c 64M /dev/urandom >r64
head -c 512M /dev/urandom >r512
head -c 256M /dev/urandom >r256
head -c $((100000 * 96)) /dev/urandom >sector.sub
# The bytes slicer takes out of r512 (256 MiB from 128 MiB on), as a file of
# their own for cp, which copies whole files.
dd if=r512 of=range256 bs=1M skip=128 count=256 status=none
cat r64 r512 r256 sector.sub range256 >/dev/null  # into the page cache
sync  # no writeback of the data left to run under the first timings

# median SECONDS of the N-th command in a hyperfine JSON export
median() { grep -o '"median": *[0-9.e+-]*' "$1" | sed -n "${2}p" | sed 's/.*: *//'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }
mean() { awk -v a="$1" -v b="$2" 'BEGIN { print (a + b) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# compare NAME PEER_NAME GOAL_TEXT MAX_RATIO OURS PEER [PREPARE]
# Each pair runs twice, in both orders, as whichever runs first pays for any
# writeback still going on; a program's figure is the mean of its two medians.
rows=()
compare() {
  local name=$1 peer=$2 goal=$3 max=$4 ours=$5 theirs=$6 prepare="${7:-true}; sync"
  echo "timing $name against $peer ..." >&2
  hyperfine --style none --warmup 2 --runs 8 --prepare "$prepare" \
    --export-json "$work/t1.json" "$ours" "$theirs" >/dev/null
  hyperfine --style none --warmup 2 --runs 8 --prepare "$prepare" \
    --export-json "$work/t2.json" "$theirs" "$ours" >/dev/null
  local a b r met
  a=$(mean "$(median "$work/t1.json" 1)" "$(median "$work/t2.json" 2)")
  b=$(mean "$(median "$work/t1.json" 2)" "$(median "$work/t2.json" 1)")
  r=$(ratio "$a" "$b")
  met=""  # no goal: a figure beside the peer's
  [[ -n $max ]] && met=$(awk -v r="$r" -v m="$max" 'BEGIN { print (r <= m) ? "yes" : "NO" }')
  rows+=("| $name | $(ms "$a") | $peer | $(ms "$b") | $r | $goal | $met |")
}

compare "hexlist, 64 MiB" "xxd -c 12" "≤ 0.25" 0.25 \
  "$bin/hexlist r64" "xxd -c 12 r64"
compare "slicer, 256 MiB of 512 MiB to a file" "dd bs=26214" "≤ 0.80" 0.80 \
  "$bin/slicer r512 slicer.out 134217728 402653184" \
  "dd if=r512 of=dd.out bs=26214 skip=134217728 count=268435456 iflag=skip_bytes,count_bytes status=none" \
  "rm -f slicer.out dd.out"
compare "slicer, the same" "cp of those 256 MiB as a file" "" "" \
  "$bin/slicer r512 slicer.out 134217728 402653184" "cp range256 cp.out" \
  "rm -f slicer.out cp.out"
cmp -s slicer.out range256 || { echo "slicer's copy differs from the range" >&2; exit 1; }
compare "keypeel, 256 MiB, 7-byte key, to a file" "cat" "≤ 1.50" 1.50 \
  "$bin/keypeel r256 11 22 33 44 55 66 77" "cat r256 >cat.out" \
  "rm -f decrypt.dat cat.out"
rm -f slicer.out dd.out cp.out decrypt.dat cat.out

echo "timing subpack ..." >&2
hyperfine --style none --warmup 2 --runs 10 --export-json "$work/t.json" "$bin/subpack" >/dev/null
s=$(median "$work/t.json" 1)
rate=$(awk -v s="$s" 'BEGIN { printf "%.2f", 100000 / s / 1e6 }')
met=$(awk -v r="$rate" 'BEGIN { print (r > 1) ? "yes" : "NO" }')

echo
echo "| program and work | median | peer | peer median | ratio | goal | met |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo "| subpack, 100,000 blocks (9.6 MB) | $(ms "$s") | | | $rate M blocks/s | > 1 M blocks/s | $met |"

if [[ ! -x /usr/bin/time ]]; then
  echo; echo "(no /usr/bin/time: memory table left out)"
  exit 0
fi

# Peak memory on a 1 MiB file and on a 4 GiB one (sparse: it costs no disk);
# outputs go to /dev/null so that nothing of that size is written.
echo "measuring peak memory ..." >&2
head -c 1M /dev/urandom >small
truncate -s 4G large
peak() { /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1 || true; cat "$work/rss"; }
ln -sf /dev/null decrypt.dat
echo
echo "| program | peak RSS, 1 MiB input | peak RSS, 4 GiB input |"
echo "|---|---|---|"
echo "| hexlist | $(peak "$bin/hexlist" small) KiB | $(peak "$bin/hexlist" large) KiB |"
echo "| slicer (all of 1 MiB / the first 2 GiB - 1) | $(peak "$bin/slicer" small /dev/null 0 1048576) KiB | $(peak "$bin/slicer" large /dev/null 0 2147483647) KiB |"
echo "| keypeel | $(peak "$bin/keypeel" small 11 22 33 44 55 66 77) KiB | $(peak "$bin/keypeel" large 11 22 33 44 55 66 77) KiB |"
ln -sf small sector.sub
small_rss=$(peak "$bin/subpack")
ln -sf large sector.sub
echo "| subpack | $small_rss KiB | $(peak "$bin/subpack") KiB |"
