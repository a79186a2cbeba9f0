// CD-ROM requests over the kernel's block and CD-ROM interfaces:
// IOCTL_CDROM_GET_DRIVE_GEOMETRY (BLKSSZGET), IOCTL_CDROM_MEDIA_REMOVAL
// (CDROM_LOCKDOOR), IOCTL_STORAGE_EJECT_MEDIA and IOCTL_STORAGE_LOAD_MEDIA
// (CDROMEJECT, CDROMCLOSETRAY).
#include <linux/cdrom.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cstring>

#include "platform/control_codes.h"
#include "platform/linux/open_device.h"

namespace platform::linux_host {

namespace {

constexpr std::uint32_t kRemovableMedia = 11;  // MEDIA_TYPE: a removable disc

// The sr driver passes eject and close-tray to the drive and hands back a
// refusal (a locked tray) as the positive SCSI result, not as -1: only 0 is
// success.
bool cdrom_ioctl(int fd, unsigned long request, unsigned long argument) {
    return ioctl(fd, request, argument) == 0;
}

// Only the sector size is something a caller may rely on; the rest describes
// the medium as one track of one sector per cylinder, as far as its size is
// known.
bool drive_geometry(const OpenDevice& device, const ControlRequest& request) {
    if (device.kind != DeviceKind::block_device) return false;
    if (request.output == nullptr || request.output_length < sizeof(DISK_GEOMETRY)) return false;
    int sector_size = 0;
    if (ioctl(device.fd, BLKSSZGET, &sector_size) != 0 || sector_size <= 0) return false;
    std::uint64_t device_bytes = 0;
    if (ioctl(device.fd, BLKGETSIZE64, &device_bytes) != 0) device_bytes = 0;

    DISK_GEOMETRY geometry{};
    geometry.Cylinders =
        static_cast<std::int64_t>(device_bytes / static_cast<unsigned>(sector_size));
    geometry.MediaType = kRemovableMedia;
    geometry.TracksPerCylinder = 1;
    geometry.SectorsPerTrack = 1;
    geometry.BytesPerSector = static_cast<std::uint32_t>(sector_size);
    std::memcpy(request.output, &geometry, sizeof geometry);
    *request.returned = sizeof geometry;
    return true;
}

// The kernel keeps a tray locked this way after the last close, until it is
// unlocked the same way, as the request promises.
bool media_removal(const OpenDevice& device, const ControlRequest& request) {
    if (request.input == nullptr || request.input_length < sizeof(PREVENT_MEDIA_REMOVAL)) {
        return false;
    }
    PREVENT_MEDIA_REMOVAL prevent;
    std::memcpy(&prevent, request.input, sizeof prevent);
    return cdrom_ioctl(device.fd, CDROM_LOCKDOOR, prevent.PreventMediaRemoval ? 1 : 0);
}

}  // namespace

bool cdrom_control(OpenDevice& device, const ControlRequest& request) {
    if (device.fd < 0) return false;
    switch (request.code) {
        case IOCTL_CDROM_GET_DRIVE_GEOMETRY:
            return drive_geometry(device, request);
        case IOCTL_CDROM_MEDIA_REMOVAL:
            return media_removal(device, request);
        case IOCTL_STORAGE_EJECT_MEDIA:
            return cdrom_ioctl(device.fd, CDROMEJECT, 0);
        case IOCTL_STORAGE_LOAD_MEDIA:
            return cdrom_ioctl(device.fd, CDROMCLOSETRAY, 0);
        default:
            return false;
    }
}

}  // namespace platform::linux_host
