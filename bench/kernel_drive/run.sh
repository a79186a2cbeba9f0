#!/usr/bin/env bash
# Sequential reading of one ISO image, in one boot of the emulated PC, from
# QEMU's own ATAPI drive and from the same image served by cdserve; and raw
# READ CD of 2448-byte sectors through sg from ours: MB/s side by side and
# the time per command. Needs what the VM tests need (tests/hardware/) and
# a build in build/ (or the folder given).
#   bench/kernel_drive/run.sh [BUILD_DIR] [MEGABYTES]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
megabytes=${2:-64}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/files"
head -c "$((megabytes * 1024 * 1024))" /dev/urandom >"$work/files/DATA.BIN"
xorriso -as mkisofs -quiet -V CDKIT_BENCH -o "$work/bench.iso" "$work/files"

"$here/../../tests/hardware/vm-run" --bin-dir "$build/bin" --work-dir "$work/vm" \
  --cd "$work/bench.iso" --data "$work/bench.iso" --timeout 1800 \
  --module target_core_user --module tcm_loop --tool-if-present cdrdao "$here/guest.sh"
