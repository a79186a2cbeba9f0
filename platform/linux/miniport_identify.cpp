// "\\.\ScsiN:" names a SCSI host; IOCTL_SCSI_MINIPORT with
// IOCTL_SCSI_MINIPORT_IDENTIFY asks one of its devices for its ATA
// identification (ATA PASS-THROUGH(16) through SG_IO). Not mapped yet: such
// names do not open and the request fails.
#include "platform/linux/open_device.h"

namespace platform::linux_host {

bool open_scsi_port(const char*, OpenDevice&) {
    return false;
}

bool miniport_control(OpenDevice&, const ControlRequest&) {
    return false;
}

}  // namespace platform::linux_host
