// CD-ROM requests: IOCTL_CDROM_GET_DRIVE_GEOMETRY (BLKSSZGET),
// IOCTL_CDROM_MEDIA_REMOVAL (CDROM_LOCKDOOR), IOCTL_STORAGE_EJECT_MEDIA and
// IOCTL_STORAGE_LOAD_MEDIA (CDROMEJECT, CDROMCLOSETRAY). Not mapped yet: every
// such request fails.
#include "platform/linux/open_device.h"

namespace platform::linux_host {

bool cdrom_control(OpenDevice&, const ControlRequest&) {
    return false;
}

}  // namespace platform::linux_host
