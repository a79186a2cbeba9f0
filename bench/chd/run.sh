#!/usr/bin/env bash
# Times a sequential read of every sector and subchannel block of a CHD
# through the image drive's disc layer, beside `chdman extractcd` of the same
# CHD, for each of chdman's codec choices, and the raw image it was made from
# as a baseline. Prints a markdown table, once the drive and chdman both gave
# back the source's sectors for each CHD (else it stops, with no figures).
#
#   bench/chd/run.sh [BUILD_DIR] [SECTORS]   (default: build, 20000 sectors)
#
# Builds nothing (bench_chd_read comes with the build); needs chdman
# (Debian: mame-tools) and hyperfine. Data goes to a temporary directory,
# about 0.25 GB for 20,000 sectors.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
sectors=${2:-20000}
read_disc=$build/bench/bench_chd_read
[[ -x $read_disc ]] || { echo "no $read_disc: build it first" >&2; exit 1; }
for tool in chdman hyperfine; do
  command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/cdkit-chd-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$read_disc" --make . "$sectors"
mb=$(awk -v n="$sectors" 'BEGIN { printf "%.1f", n * 2352 / 1e6 }')

median() { grep -o '"median": *[0-9.e+-]*' "$1" | sed -n "${2}p" | sed 's/.*: *//'; }
rate() { awk -v s="$1" -v mb="$mb" 'BEGIN { printf "%.0f ms (%.0f MB/s)", s * 1000, mb / s }'; }

echo "| CHD codecs | CHD size (kB) | drive: every sector and subchannel block | chdman extractcd | ratio |"
echo "|---|---:|---:|---:|---:|"
# What every timed read must give: the source's sectors, through the drive
# and as chdman writes them back.
digest_of() { "$read_disc" "$1" | sed -n 's/.* digest //p'; }
source_digest=$(digest_of disc.cue)
for codecs in cdlz,cdzl,cdfl cdzl cdlz cdfl none; do
  chdman createcd -f -c $codecs -i disc.cue -o disc.chd >/dev/null 2>&1
  size=$(stat -c %s disc.chd)
  [[ $(digest_of disc.chd) == "$source_digest" ]] ||
    { echo "$codecs: the drive reads other bytes from the CHD than from its source" >&2; exit 1; }
  chdman extractcd -f -i disc.chd -o out.cue -ob out.bin >/dev/null 2>&1
  [[ $(digest_of out.cue) == "$source_digest" ]] ||
    { echo "$codecs: chdman extractcd wrote other bytes than the source" >&2; exit 1; }
  hyperfine -N --warmup 1 --runs 5 --export-json times.json \
    "$read_disc disc.chd" \
    "chdman extractcd -f -i disc.chd -o out.cue -ob out.bin" >/dev/null 2>&1
  drive=$(median times.json 1)
  peer=$(median times.json 2)
  echo "| $codecs | $((size / 1000)) | $(rate "$drive") | $(rate "$peer") | $(awk -v a="$drive" -v b="$peer" 'BEGIN { printf "%.2f", a / b }') |"
done
hyperfine -N --warmup 1 --runs 5 --export-json times.json "$read_disc disc.cue" >/dev/null 2>&1
echo
echo "The raw image it was made from ($mb MB), through the same layer: $(rate "$(median times.json 1)")"
