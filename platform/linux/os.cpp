#include "platform/linux/linux_platform.h"
#include "platform/linux/scsi_sysfs.h"

namespace platform {

Platform& os() {
    static linux_host::LinuxPlatform platform;
    return platform;
}

const ScsiTopology& host_scsi_topology() {
    static const linux_host::SysfsTopology topology{linux_host::SystemLayout{}};
    return topology;
}

}  // namespace platform
