# The emulated machine as our programs will find it: a disk on the primary
# master, a CD-ROM with the runner's ISO on the secondary master, our
# programs and the peer tools in place.

show sg_map -x -i

# The disk: ATA behind libata, first SCSI host.
expect_equal smoke.disk-sg /dev/sg0 "$(sg_at 0:0:0:0)"
expect_equal smoke.disk-block /dev/sda "$(block_at 0:0:0:0)"
expect smoke.disk-inquiry --status 0 --match 'Vendor identification: ATA' \
    --match 'Product identification: QEMU HARDDISK' -- sg_inq /dev/sg0
expect smoke.disk-identify --status 0 --match 'Model Number: +QEMU HARDDISK' \
    --match 'Serial Number: +QM00001' -- hdparm -I /dev/sda

# The CD-ROM: ATAPI, second SCSI host.
expect_equal smoke.cd-sg /dev/sg1 "$(sg_at 1:0:0:0)"
expect_equal smoke.cd-block /dev/sr0 "$(block_at 1:0:0:0)"
expect_equal smoke.cd-sysfs "5 QEMU QEMU DVD-ROM" \
    "$(cat /sys/class/scsi_device/1:0:0:0/device/{type,vendor,model} | xargs)"
expect smoke.cd-inquiry --status 0 --match 'Peripheral device type: cd/dvd' \
    --match 'Product identification: QEMU DVD-ROM' -- sg_inq /dev/sg1
check smoke.cd-ready sg_turs /dev/sg1

# The disc reads back through the block device exactly as the image was made.
check smoke.cd-readback cmp /dev/sr0 "$VM_MEDIA/cd.iso"
expect smoke.cd-volume --status 0 --match '^CD001' -- \
    dd if=/dev/sr0 bs=1 skip=32769 count=5 status=none

# Real programs come before busybox applets of the same name.
expect smoke.gnu-dd --status 0 --match '^dd \(coreutils\)' -- dd --version

# Our programs and their libraries arrived and run.
expect smoke.addrconv --status 1 --match '^00:02:00 --LBA --> 0$' -- addrconv 0 2 0
if [[ -x $VM_BIN/rawgrab ]]; then
    VM_CHECK_TIMEOUT=60 show rawgrab '?'
fi
