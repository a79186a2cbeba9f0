#!/usr/bin/env bash
# Sequential reading of one ISO image, in one boot of the emulated PC, from
# QEMU's own ATAPI drive and from the same image served by cdserve, at
# several read-ahead sizes: MB/s side by side, best of two with caches
# dropped, the server's CPU time per MiB, and rawgrab's time per command.
# The guest first checks that cdserve attached and that both drives read
# back the image's bytes, and every timed read its length; otherwise it
# fails and prints no figures. Needs what the VM tests need
# (tests/hardware/) and a build in build/ (or the folder given).
#   [CDKIT_BENCH_CPUS=N] bench/kernel_drive/run.sh [BUILD_DIR] [MEGABYTES] [LABEL=CDSERVE...]
# The emulated PC has one processor unless CDKIT_BENCH_CPUS says more.
# Each CDSERVE, another build's cdserve program, is measured in the same
# boot as "cdserve LABEL" (before=/path/to/an/older/cdserve).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
megabytes=${2:-256}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/files"
head -c "$((megabytes * 1024 * 1024))" /dev/urandom >"$work/files/DATA.BIN"
xorriso -as mkisofs -quiet -V CDKIT_BENCH -o "$work/bench.iso" "$work/files"
rm -rf "$work/files"
data=(--data "$work/bench.iso")
for other in "${@:3}"; do
  cp "${other#*=}" "$work/cdserve-${other%%=*}"
  data+=(--data "$work/cdserve-${other%%=*}")
done

# The image lives in the guest's memory twice (the data, and the copy the
# runner keeps of QEMU's medium), and passes through it once more as the
# initramfs before that is unpacked.
"$here/../../tests/hardware/vm-run" --bin-dir "$build/bin" --work-dir "$work/vm" \
  --cd "$work/bench.iso" "${data[@]}" --memory $((megabytes * 6 + 512)) --timeout 2400 \
  --tool-if-present cdrdao --tool-if-present cdparanoia --cpus "${CDKIT_BENCH_CPUS:-1}" \
  --module target_core_user --module tcm_loop "$here/guest.sh"
