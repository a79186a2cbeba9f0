#!/usr/bin/env bash
# vm-run's choice of accelerator, against a stand-in for QEMU: KVM only where
# the probe guest prints its banner, TCG where the device is missing, does not
# open, or opens but runs no guest, and CDKIT_VM_ACCEL above all.
#
#   accel-choice.sh VM_RUN
set -uo pipefail

vm_run=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The stand-in: FAKE_QEMU=banner prints the kernel's banner on the console
# file and keeps running, silent keeps running and prints nothing, abort
# fails at once as QEMU does where KVM cannot set up the CPU.
mkdir "$scratch/bin"
cat >"$scratch/bin/qemu-system-x86_64" <<'QEMU'
#!/usr/bin/env bash
console=""
while (($#)); do
  [[ $1 == -serial && $2 == file:* ]] && console=${2#file:}
  shift
done
case $FAKE_QEMU in
  banner) echo "Linux version 6.1.0 (fake)" >"$console"; exec sleep 30 ;;
  silent) exec sleep 30 ;;
  abort) echo "qemu-system-x86_64: error: failed to set MSR 0x10a" >&2; exit 1 ;;
esac
QEMU
chmod +x "$scratch/bin/qemu-system-x86_64"

failed=0
# row NAME DEVICE FAKE_QEMU CDKIT_VM_ACCEL EXPECTED_LINE_PATTERN
row() {
  local name=$1 device=$2 mode=$3 forced=$4 expected=$5 output tmp
  tmp=$(mktemp -d "$scratch/tmp.XXXXXX")
  output=$(PATH="$scratch/bin:$PATH" TMPDIR=$tmp CDKIT_VM_KVM_DEVICE=$device FAKE_QEMU=$mode \
    CDKIT_VM_ACCEL=$forced CDKIT_VM_PROBE_SECONDS=2 "$vm_run" --choose-accel --timeout 400 2>&1)
  if [[ $output == $expected ]]; then
    echo "ok   $name: $output"
  else
    echo "FAIL $name: got '$output', expected '$expected'"
    failed=1
  fi
}

row "no device" "$scratch/none" banner "" \
  "vm-run: accelerator tcg (there is no $scratch/none); limit 400 s"
# A node of a major number kept for local use, which no driver has taken.
if mknod "$scratch/dead" c 240 0 2>/dev/null && ! (exec 9<>"$scratch/dead") 2>/dev/null; then
  row "device does not open" "$scratch/dead" banner "" \
    "vm-run: accelerator tcg ($scratch/dead does not open); limit 400 s"
else
  echo "skip device does not open: cannot make a character device that fails to open here"
fi
# /dev/null is a character device that opens, as /dev/kvm does.
row "guest prints its banner" /dev/null banner "" \
  "vm-run: accelerator kvm (a probe guest under KVM printed its banner in *); limit 100 s"
row "guest prints nothing" /dev/null silent "" \
  "vm-run: accelerator tcg (/dev/null opens, but a probe guest under KVM printed nothing in 2 s); limit 400 s"
row "QEMU aborts under KVM" /dev/null abort "" \
  "vm-run: accelerator tcg (/dev/null opens, but QEMU failed under KVM: *failed to set MSR 0x10a*); limit 400 s"
row "forced to TCG" /dev/null banner tcg \
  "vm-run: accelerator tcg (chosen by CDKIT_VM_ACCEL); limit 400 s"
row "forced to KVM" "$scratch/none" silent kvm \
  "vm-run: accelerator kvm (chosen by CDKIT_VM_ACCEL); limit 100 s"

# One probe per boot of the host: the second run reads the first's verdict.
tmp=$(mktemp -d "$scratch/tmp.XXXXXX")
for run in 1 2; do
  output=$(PATH="$scratch/bin:$PATH" TMPDIR=$tmp CDKIT_VM_KVM_DEVICE=/dev/null FAKE_QEMU=silent \
    CDKIT_VM_PROBE_SECONDS=2 "$vm_run" --choose-accel 2>&1)
done
if [[ $output == *"printed nothing in 2 s (probed earlier in this boot)); limit 300 s" ]]; then
  echo "ok   verdict kept: $output"
else
  echo "FAIL verdict kept: $output"
  failed=1
fi

# A value that is neither is refused as bad usage.
PATH="$scratch/bin:$PATH" CDKIT_VM_ACCEL=hvf "$vm_run" --choose-accel >/dev/null 2>&1
status=$?
if ((status == 2)); then echo "ok   CDKIT_VM_ACCEL=hvf refused"; else
  echo "FAIL CDKIT_VM_ACCEL=hvf: status $status, expected 2"
  failed=1
fi
exit "$failed"
