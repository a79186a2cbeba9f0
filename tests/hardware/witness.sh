# What the witnesses say, as plain values a check can compare: the SCSI
# commands a program sent and what came back (from an strace log), what
# sg3-utils print, the controller's registers and interrupt counts; and the
# checks that more than one machine layout runs. Sourced by the
# device-program scripts (passed in with --data).

# strace's form of a byte buffer ("\x12\x00") as hex bytes ("12 00").
strace_bytes() {
    sed -e 's/\\x/ /g' -e 's/^ //'
}

# The SG_IO calls in strace log LOG whose CDB begins with operation code OP
# (two hex digits), one line each.
sg_io_calls() {
    grep "SG_IO, .*cmdp=\"\\\\x$2" "$1"
}

# Field NAME of one logged SG_IO call: a byte buffer (cmdp, sbp) as hex bytes,
# a number (status) as strace wrote it.
sg_io_field() {
    local line=$1 name=$2
    case $name in
        cmdp | sbp) sed -n "s/.* $name=\"\([^\"]*\)\".*/\1/p" <<<"$line" | strace_bytes ;;
        *) sed -n "s/.*, $name=\([^,}]*\)[,}].*/\1/p" <<<"$line" ;;
    esac
}

# The distinct values of field NAME over the calls with operation code OP.
sg_io_distinct() {
    local log=$1 op=$2 name=$3 line
    sg_io_calls "$log" "$op" | while IFS= read -r line; do
        sg_io_field "$line" "$name"
    done | sort -u
}

# The raw sense bytes sg3-utils print after "Raw sense data" (asked for with
# -v). sg_raw 1.46 takes a CDB longer than its operation code's own length
# (TEST UNIT READY in 12 bytes) for an NVMe command and prints the sense as
# a "completion queue" byte string instead, the same bytes.
sg3_sense() {
    awk '/Raw sense data|completion queue .* byte string/ { on = 1; next }
         on && /^ *[0-9a-f][0-9a-f]( +[0-9a-f][0-9a-f])* *$/ { printf "%s ", $0; next }
         on { exit }' | xargs
}

# The first N of a list of hex bytes.
first_bytes() {
    cut -d' ' -f"1-$1"
}

# What sg_raw gets back as sense for CDB (hex bytes) on NODE, reading LENGTH
# bytes of data if given.
sg_raw_sense() {
    local node=$1 cdb=$2 read=()
    [[ -z ${3:-} ]] || read=(-r "$3")
    # shellcheck disable=SC2086 # one argument per byte
    sg_raw -v "${read[@]}" "$node" $cdb 2>&1 | sg3_sense
}

# The line rawgrab's device list gives a device, built from sg_inq's raw
# INQUIRY answer: adapter = SCSI host, target = SCSI target, the text from
# the vendor identification on, at least 48 bytes, up to the first zero byte,
# and the device type.
expected_list_line() {
    local generic=$1 hctl host channel target lun answer length
    hctl=$(basename "$(readlink -f "/sys/class/scsi_generic/$generic/device")")
    IFS=: read -r host channel target lun <<<"$hctl"
    answer=/tmp/inquiry.$generic
    sg_inq -r -l 255 "/dev/$generic" >"$answer" 2>/dev/null || return
    length=$(od -An -tu1 -j4 -N1 "$answer" | xargs)
    ((length >= 48)) || length=48
    printf '%d.%d <-- %s (%d)\n' "$host" "$target" \
        "$(tail -c +9 "$answer" | head -c "$length" | tr '\0' '\n' | head -n 1)" \
        $(($(od -An -tu1 -N1 "$answer") & 0x1f))
}

expected_device_list() {
    local generic
    for generic in /sys/class/scsi_generic/*; do
        expected_list_line "${generic##*/}"
    done | sort
}

# The device lines of a rawgrab list output.
listed_devices() {
    grep -aE '^[0-9]+\.[0-9]+ <-- .* \([0-9]+\)$' "$1"
}

# The model number hdparm -I reads from a disk, padded to the 40 characters
# of its field.
hdparm_model_line() {
    printf '%-40s\n' "$(hdparm -I "$1" 2>/dev/null | sed -n 's/^[[:space:]]*Model Number:[[:space:]]*//p' |
        sed 's/[[:space:]]*$//')"
}

# Interrupts counted so far for IRQ N.
irq_count() {
    awk -v irq="$1:" '$1 == irq { print $2 }' /proc/interrupts
}

# One byte read from an I/O port, as two hex digits. Reading the alternate
# status and error registers has no side effect on the device.
port_byte() {
    dd if=/dev/port bs=1 skip=$(($1)) count=1 status=none | od -An -tx1 | xargs
}

# The media status byte of GET EVENT STATUS NOTIFICATION: 02 a closed tray
# holding a disc, 01 an open tray.
media_status() {
    sg_raw -r 8 "$1" 4a 01 00 00 10 00 00 00 08 00 2>&1 |
        awk '/^ 00 / { print $7 }'
}

# The seconds between consecutive strace -tt timestamps of LINES (stdin):
# the smallest gap.
smallest_gap() {
    awk '{ split($0 ~ /^[0-9]+ / ? $2 : $1, t, ":"); now = t[1] * 3600 + t[2] * 60 + t[3]
           if (NR > 1 && (min == "" || now - last < min)) min = now - last
           last = now }
         END { printf "%.3f\n", min }'
}

# Runs rawgrab on DEVICE under strace until its first sector has failed all
# its tries, then stops it: a drive that is not ready makes a whole run last
# many minutes. Its output goes to the console, a terminal, so that the
# finished first line is written at once and strace logs it (to LOG).
rawgrab_first_sector() {
    local device=$1 log=$2 tracer waited
    rm -f "$log"
    strace -f --seccomp-bpf -tt -s 64 -e trace=ioctl,write -o "$log" rawgrab "$device" >/dev/console 2>&1 &
    tracer=$!
    for ((waited = 0; waited < 1200; waited++)); do
        grep -q 'write(1, .*error' "$log" 2>/dev/null && break
        sleep 0.1
    done
    kill "$(pidof rawgrab)" 2>/dev/null
    wait "$tracer"
}

# ---- checks shared by the scripts --------------------------------------------

# rawgrab ?: one line per device, as sg_inq reads the same /dev/sg* node, the
# whole list at each of the three tries of every sector.
rawgrab_list_checks() {
    local name=$1
    timeout "$VM_CHECK_TIMEOUT" rawgrab '?' >list.out 2>&1
    expect_equal "$name.rawgrab-list" "$(expected_device_list)" "$(listed_devices list.out | sort -u)"
    expect_equal "$name.rawgrab-list-every-try" 450 \
        "$(listed_devices list.out | sort | uniq -c | awk '{ print $1 }' | sort -u | xargs)"
    note "rawgrab ? lists: $(listed_devices list.out | sort -u | tr '\n' '|')"
}

# rawgrab with the tray open: each probe comes back NOT READY, MEDIUM NOT
# PRESENT, as sg_raw's TEST UNIT READY does; four probes a try, 600 ms apart,
# a bell after the second, third and fourth, and no READ CD MSF.
not_ready_probes() {
    local name=$1 device=$2 node=$3 all=${1##*.}-not-ready.log log=${1##*.}-first-sector.log probe ours peer
    rawgrab_first_sector "$device" "$all"
    # What came before the first sector's line was written: its tries.
    awk '/ write\(1, .*error/ { exit } { print }' "$all" >"$log"
    expect_equal "$name-not-ready-probes" "12 0x2 0" \
        "$(sg_io_calls "$log" 00 | wc -l) $(sg_io_distinct "$log" 00 status | xargs) $(sg_io_calls "$log" b9 | wc -l)"
    probe=$(sg_io_calls "$log" 00 | head -n 1)
    ours=$(sg_io_distinct "$log" 00 sbp)
    peer=$(sg_raw_sense "$node" "$(sg_io_field "$probe" cmdp)")
    note "${name##*.}: TEST UNIT READY -> sense [$ours]; sg_raw $node: [$peer]"
    expect "$name-not-ready-sg_turs" --status 2 --match 'Medium not present' -- sg_turs -v "$node"
    expect_equal "$name-not-ready-sense-as-sg_raw" "$(first_bytes "$(wc -w <<<"$ours")" <<<"$peer")" "$ours"
    expect_equal "$name-not-ready-medium-not-present" "02 3a 00" \
        "$(cut -d' ' -f3,13,14 <<<"$ours")"
    local gap
    gap=$(sg_io_calls "$log" 00 | smallest_gap)
    note "${name##*.}: smallest time between two probes $gap s"
    check "$name-not-ready-pauses" awk -v gap="$gap" 'BEGIN { exit !(gap >= 0.6) }'
    expect_equal "$name-not-ready-line" \
        '\rread 00:02:00/00:02:01 \7\7\7\7\7\7\7\7\7error\n' \
        "$(grep -m 1 ' write(1, ' "$all" | sed -n 's/.*write(1, "\(.*\)", [0-9]*) = .*/\1/p')"
}
