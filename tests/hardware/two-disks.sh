# A fuller machine: disks on the primary master and slave, the CD-ROM with
# the runner's ISO on the secondary master and an empty drive on the
# secondary slave. The SCSI generic numbers move with the second disk; the
# programs find the devices by host and target all the same.
. "$VM_DATA/witness.sh"

show sg_map -x -i
expect_equal two-disks.layout "/dev/sg0 /dev/sg1 /dev/sg2 /dev/sg3" \
    "$(sg_at 0:0:0:0) $(sg_at 0:0:1:0) $(sg_at 1:0:0:0) $(sg_at 1:0:1:0)"

# Four lines, 0.0, 0.1, 1.0 and 1.1, whatever the sg numbers.
rawgrab_list_checks two-disks

# idescan: one line per disk, as hdparm reads it; the two ATAPI drives of
# port 1 print nothing.
timeout "$VM_CHECK_TIMEOUT" idescan >ide.out 2>&1
status=$?
show od -c ide.out
expect_equal two-disks.idescan-status 0 "$status"
expect_equal two-disks.idescan-models-as-hdparm \
    "$(hdparm_model_line "$(block_at 0:0:0:0)")"$'\n'"$(hdparm_model_line "$(block_at 0:0:1:0)")" \
    "$(cat ide.out)"

# spindown to the primary slave: the select and the command reach the
# controller, the slave disk takes it.
irq=$(irq_count 14)
expect two-disks.spindown-ps --status 0 --no-match . -- spindown PS
expect_equal two-disks.spindown-ps-one-interrupt "$((irq + 1))" "$(irq_count 14)"
expect_equal two-disks.spindown-ps-accepted "40 00" "$(port_byte 0x3f6) $(port_byte 0x1f1)"
check two-disks.spindown-ps-disk-reads \
    dd if="$(block_at 0:0:1:0)" of=/dev/null bs=4096 count=1 iflag=direct status=none

# The empty drive: the probe fails on both routes, as with an open tray.
not_ready_probes two-disks.rawgrab-aspi 1.1 "$(sg_at 1:0:1:0)"
not_ready_probes two-disks.rawgrab-path "$(block_at 1:0:1:0)" "$(block_at 1:0:1:0)"
