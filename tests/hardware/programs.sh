# Our device programs on the emulated PC as a user meets it: a disk on the
# primary master, an ATAPI CD-ROM holding the runner's ISO on the secondary
# master. Each program's answer is set beside what the kernel or a peer tool
# (sg3-utils, hdparm, eject, GNU dd) says about the same hardware; strace
# shows the commands our programs sent and what came back to them.
. "$VM_DATA/witness.sh"

disk=$(block_at 0:0:0:0)
cd_sg=$(sg_at 1:0:0:0)
cd_block=$(block_at 1:0:0:0)
iso=$VM_MEDIA/cd.iso
cd_stats=/sys/block/${cd_block#/dev/}/stat
# A run that never ends fails its checks instead of the boot.
limit=$VM_CHECK_TIMEOUT

seconds_since() {
    awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'
}

# ---- rawgrab: the device list and the name search through ASPI -------------

VM_SHOW_LINES=12 show sg_inq "$(sg_at 0:0:0:0)"
VM_SHOW_LINES=12 show sg_inq "$cd_sg"
rawgrab_list_checks programs

# The name is found once; the address written over it sends every later
# command straight to the drive: one INQUIRY each to the disk and the drive.
timeout "$limit" strace -f --seccomp-bpf -o name.log -e trace=openat,ioctl rawgrab DVD-ROM >name.out 2>&1
expect_equal programs.rawgrab-name-one-scan 2 "$(sg_io_calls name.log 12 | wc -l)"
expect_equal programs.rawgrab-name-disk-asked-once 1 "$(grep -c '"/dev/sg0"' name.log)"
expect_equal programs.rawgrab-name-commands-to-drive "450 450 $((1 + 900))" \
    "$(sg_io_calls name.log 00 | wc -l) $(sg_io_calls name.log b9 | wc -l) $(grep -c "\"$cd_sg\"" name.log)"

# ---- rawgrab: READ CD MSF, which the emulated drive does not know ----------

# rawgrab over one route (ASPI address or device path) with the disc ready:
# every probe passes, so there is no pause, and every READ CD MSF comes back
# refused with the sense sg_raw gets for the same bytes on the same node.
refused_reads() {
    local route=$1 device=$2 node=$3 log=$1.log out=$1.out started status
    started=$EPOCHREALTIME
    timeout "$limit" strace -f --seccomp-bpf -o "$log" -e trace=ioctl rawgrab "$device" >"$out" 2>&1
    status=$?
    note "rawgrab $device: exit $status after $(seconds_since "$started") s under strace"
    expect_equal "programs.$route-status" 255 "$status"
    expect_equal "programs.$route-every-sector-error" "150 0 0" \
        "$(grep -ac 'error$' "$out") $(grep -ac 'ok \[' "$out") $(grep -ac $'\a' "$out")"
    expect_equal "programs.$route-files-empty" "0 0" \
        "$(wc -c <sector.dat) $(wc -c <sector.sub)"
    # One probe per try, each GOOD: no probe failed, so no pause was taken.
    expect_equal "programs.$route-probes-good" "450 0" \
        "$(sg_io_calls "$log" 00 | wc -l) $(sg_io_distinct "$log" 00 status | xargs)"
    expect_equal "programs.$route-reads-check-condition" "450 0x2" \
        "$(sg_io_calls "$log" b9 | wc -l) $(sg_io_distinct "$log" b9 status | xargs)"
    local first cdb ours peer
    first=$(sg_io_calls "$log" b9 | head -n 1)
    cdb=$(sg_io_field "$first" cmdp)
    ours=$(sg_io_distinct "$log" b9 sbp)
    peer=$(sg_raw_sense "$node" "$cdb" 2448)
    note "$route: READ CD MSF [$cdb] -> sense [$ours]; sg_raw $node: [$peer]"
    expect_equal "programs.$route-sense-as-sg_raw" "$(first_bytes "$(wc -w <<<"$ours")" <<<"$peer")" "$ours"
    expect_equal "programs.$route-illegal-request-invalid-opcode" "05 20 00" \
        "$(cut -d' ' -f3,13,14 <<<"$ours")"
}
refused_reads rawgrab-aspi 1.0 "$cd_sg"
refused_reads rawgrab-path "$cd_block" "$cd_block"
VM_SHOW_LINES=12 show sg_raw -r 2448 "$cd_sg" b9 00 00 00 02 00 00 02 01 f8 01 00

# ---- blockpull: 2352-byte records over the drive's 2048-byte sectors ------

timeout "$limit" blockpull "$cd_block" sec 0 470 >pull.out 2>pull.err
status=$?
iso_bytes=$(wc -c <"$iso")
records=$(((iso_bytes + 2351) / 2352))
note "ISO $iso_bytes bytes: $records records of 2352 bytes, the last one short"
expect_equal programs.blockpull-banner "cooked sector reader for NT" "$(cat pull.err)"
expect_equal programs.blockpull-range "read sector from 0000 to 0470 in sec file" "$(head -n 1 pull.out)"
files=(sec\[*\].dat)
expect_equal programs.blockpull-files "$records sec[0000].dat sec[$(printf %04d $((records - 1)))].dat" \
    "${#files[@]} ${files[0]} ${files[-1]}"
# File n holds the image's bytes from n × 2352 on: all of them, in order,
# are the image itself.
check programs.blockpull-files-are-the-image bash -c 'cat sec\[*\].dat | cmp - "$1"' - "$iso"
expect_equal programs.blockpull-short-last "$((iso_bytes - (records - 1) * 2352))" "$(wc -c <"${files[-1]}")"
expect_equal programs.blockpull-past-the-end "$((470 - records + 1)) 255" \
    "$(tr '\r' '\n' <pull.out | grep -c 'read error$') $status"
expect programs.blockpull-from-100 --status 0 -- blockpull "$cd_block" mid 100 102
cat mid\[010[0-2]\].dat >mid.dat
/usr/bin/dd if="$cd_block" of=mid-dd.dat bs=2352 skip=100 count=3 status=none
tail -c +$((100 * 2352 + 1)) "$iso" | head -c $((3 * 2352)) >mid-iso.dat
check programs.blockpull-as-dd cmp mid.dat mid-dd.dat
check programs.blockpull-as-image cmp mid.dat mid-iso.dat

# ---- spintime: the drive's sector size, reads that reach the drive --------

reads_before=$(awk '{ print $1 }' "$cd_stats")
timeout "$limit" strace -o spin.log -e trace=openat,ioctl,lseek,read spintime "$cd_block" 100 300 4 >spin.out 2>&1
status=$?
reads=$(($(awk '{ print $1 }' "$cd_stats") - reads_before))
show cat spin.out
expect_equal programs.spintime-status 0 "$status"
expect_equal programs.spintime-labels $'N SEC\t100\t101\t102\t103' "$(head -n 1 spin.out)"
expect programs.spintime-times --match $'^time(\t[0-9]+){4}$' -- sed -n 2p spin.out
expect_equal programs.spintime-two-lines 2 "$(wc -l <spin.out)"
expect programs.spintime-sector-size --match 'BLKSSZGET, \[2048\]' -- cat spin.log
expect programs.sg_readcap-sector-size --match 'Logical block length=2048 bytes' -- sg_readcap "$cd_sg"
expect programs.spintime-direct --match "openat\(.*\"$cd_block\", .*O_DIRECT" -- cat spin.log
expect_equal programs.spintime-positions "204800 614400 204800 616448 204800 618496 204800 620544" \
    "$(sed -n 's/^lseek([0-9]*, \([0-9]*\), SEEK_SET).*/\1/p' spin.log | xargs)"
expect_equal programs.spintime-two-sectors-a-read 8 "$(grep -c ', 4096) = 4096$' spin.log)"
# Each read went to the drive: the same sector read again from a cache would
# not count.
expect_equal programs.spintime-drive-reads 8 "$reads"

# ---- traylatch and trayjuggle: the lock outlives the process ---------------

tray_closed_and_ready() {
    expect_equal "$1-tray-closed" 02 "$(media_status "$cd_sg")"
    check "$1-disc-ready" sg_turs "$cd_sg"
}

tray_closed_and_ready programs.start
expect programs.traylatch-lock --status 0 --match '^try to LOCK drive /dev/sr0\.\.\.\+OK$' -- \
    traylatch "$cd_block" +
sg_start -vv --eject "$cd_sg" >eject.out 2>&1
status=$?
note "sg_start --eject while locked: exit $status, sense [$(sg3_sense <eject.out)]"
expect_equal programs.locked-sg_start-eject-refused "2 02 53" \
    "$status $(sg3_sense <eject.out | cut -d' ' -f3,13)"
tray_closed_and_ready programs.locked
expect programs.trayjuggle-locked --status 255 --match '^-ERR: eject failed' -- \
    strace -o juggle-locked.log -e trace=ioctl trayjuggle "$cd_block" 2
expect programs.trayjuggle-locked-kernel --match 'CDROMEJECT, 0\) += [1-9]' --no-match CDROMCLOSETRAY -- \
    cat juggle-locked.log
tray_closed_and_ready programs.after-locked-juggle
expect programs.traylatch-unlock --status 0 --match '^try to UNLOCK drive /dev/sr0\.\.\.\+OK$' -- \
    traylatch "$cd_block" -
check programs.unlocked-sg_start-eject sg_start --eject "$cd_sg"
expect_equal programs.tray-open 01 "$(media_status "$cd_sg")"

# With the tray open, the probe fails on both routes.
not_ready_probes programs.rawgrab-aspi 1.0 "$cd_sg"
not_ready_probes programs.rawgrab-path "$cd_block" "$cd_block"

check programs.sg_start-load sg_start --load "$cd_sg"
tray_closed_and_ready programs.loaded
bar() {
    printf '%*s' "$1" '' | tr ' ' "$2"
}
expect_equal programs.trayjuggle-bar \
    "$(printf '\r01\\02 [%s%s]\r02\\02 [%s]' "$(bar 35 :)" "$(bar 35 .)" "$(bar 70 :)")" \
    "$(timeout "$limit" strace -o juggle.log -e trace=ioctl trayjuggle "$cd_block" 2; echo "status $?" >juggle.status)"
expect_equal programs.trayjuggle-status "status 0" "$(cat juggle.status)"
expect_equal programs.trayjuggle-kernel "CDROMEJECT 0 CDROMCLOSETRAY 0 CDROMEJECT 0 CDROMCLOSETRAY 0" \
    "$(sed -n 's/^ioctl([0-9]*, \(CDROM[A-Z]*\), 0) *= \(.*\)/\1 \2/p' juggle.log | xargs)"
tray_closed_and_ready programs.after-juggle
check programs.after-juggle-reads bash -c 'cmp -n 65536 "$1" "$2"' - "$cd_block" "$iso"

# eject is no witness of a lock: it unlocks first.
expect programs.relock --status 0 --match '\+OK$' -- traylatch "$cd_block" +
check programs.eject-despite-lock eject "$cd_block"
expect_equal programs.eject-opened 01 "$(media_status "$cd_sg")"
check programs.eject-close eject -t "$cd_block"
expect programs.unlock-after-eject --status 0 --match '\+OK$' -- traylatch "$cd_block" -
tray_closed_and_ready programs.end

# ---- idescan: the disk's model as hdparm reads it; the ATAPI drive skipped -

show cat /sys/module/libata/parameters/atapi_passthru16
timeout "$limit" strace -o ide.log -e trace=openat,ioctl idescan >ide.out 2>&1
status=$?
show od -c ide.out
expect_equal programs.idescan-status 0 "$status"
expect_equal programs.idescan-one-line 1 "$(wc -l <ide.out)"
expect_equal programs.idescan-model-as-hdparm "$(hdparm_model_line "$disk")" "$(cat ide.out)"
# libata hands IDENTIFY DEVICE to the ATAPI drive, which aborts it; the sense
# libata then asks for is whatever the emulated drive reported last, the same
# for sg_raw right after.
identify_cd=$(sg_io_calls ide.log 85 | tail -n 1)
ours=$(sg_io_field "$identify_cd" sbp)
peer=$(sg_raw_sense "$cd_sg" "$(sg_io_field "$identify_cd" cmdp)" 512)
note "idescan's IDENTIFY DEVICE to $cd_sg: status $(sg_io_field "$identify_cd" status), sense [$ours]; sg_raw: [$peer]"
expect_equal programs.idescan-cd-refused 0x2 "$(sg_io_field "$identify_cd" status)"
expect_equal programs.idescan-cd-sense-as-sg_raw "$(first_bytes "$(wc -w <<<"$ours")" <<<"$peer")" "$ours"
VM_SHOW_LINES=6 show sg_sat_identify "$cd_sg"

# ---- spindown: two port writes reach the controller ------------------------

irq=$(irq_count 14)
expect programs.spindown-pm --status 0 --no-match . -- spindown PM
expect_equal programs.spindown-pm-one-interrupt "$((irq + 1))" "$(irq_count 14)"
# Alternate status and error: ready, no error; the disk took the command.
expect_equal programs.spindown-pm-accepted "40 00" "$(port_byte 0x3f6) $(port_byte 0x1f1)"
# The kernel never learns of it.
expect programs.spindown-pm-hdparm --match 'active/idle' -- hdparm -C "$disk"
check programs.spindown-pm-disk-reads dd if="$disk" of=/dev/null bs=4096 count=1 iflag=direct status=none

irq=$(irq_count 15)
expect programs.spindown-sm --status 0 --no-match . -- spindown SM
expect_equal programs.spindown-sm-one-interrupt "$((irq + 1))" "$(irq_count 15)"
# Alternate status ERR, error ABRT: the ATAPI drive aborted the command.
expect_equal programs.spindown-sm-aborted "41 04" "$(port_byte 0x376) $(port_byte 0x171)"
check programs.spindown-sm-cd-ready sg_turs "$cd_sg"
check programs.spindown-sm-cd-reads bash -c 'cmp -n 65536 "$1" "$2"' - "$cd_block" "$iso"

as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
expect programs.nobody-no-capabilities --match $'^CapEff:\t0000000000000000$' -- \
    "${as_nobody[@]}" grep CapEff /proc/self/status
irq=$(irq_count 14)
expect programs.spindown-nobody --status 255 --match "^Couldn't access giveio device$" -- \
    "${as_nobody[@]}" spindown PM
expect_equal programs.spindown-nobody-no-write "$irq" "$(irq_count 14)"

# For contrast, SLEEP through libata: the kernel knows the disk sleeps.
check programs.hdparm-sleep hdparm -Y "$disk"
expect programs.hdparm-sleep-standby --match 'standby' -- hdparm -C "$disk"
