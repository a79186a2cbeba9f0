#include "platform/windows/scsi_ports.h"
#include "platform/windows/windows_platform.h"

namespace platform {

Platform& os() {
    static windows_host::WindowsPlatform platform;
    return platform;
}

const ScsiTopology& host_scsi_topology() {
    static const windows_host::PortTopology topology;
    return topology;
}

}  // namespace platform
