// What the Linux implementation keeps for an open handle, and the request
// families that device_control dispatches to (one file each).
#pragma once

#include <cstdint>

#include "platform/pass_through_record.h"

namespace platform::linux_host {

enum class DeviceKind {
    regular_file,
    block_device,  // /dev/sr0, /dev/sda
    char_device,   // /dev/sg1
    other,         // a FIFO, a socket
    scsi_port,     // "\\.\ScsiN:", a SCSI host; no descriptor of its own
    port_access,   // "\\.\giveio"; the grant outlives the handle
};

struct OpenDevice {
    int fd = -1;
    DeviceKind kind = DeviceKind::other;
    int scsi_host = -1;  // scsi_port only
};

// sg_io.cpp: IOCTL_SCSI_PASS_THROUGH_DIRECT.
bool pass_through(OpenDevice& device, const ControlRequest& request);

// cdrom_control.cpp: geometry, media removal, eject and load.
bool cdrom_control(OpenDevice& device, const ControlRequest& request);

// miniport_identify.cpp: "\\.\ScsiN:" names and IOCTL_SCSI_MINIPORT.
bool open_scsi_port(const char* name, OpenDevice& device);
bool miniport_control(OpenDevice& device, const ControlRequest& request);

// ports.cpp: "\\.\giveio" grants port output to the IDE controllers.
bool open_port_access(OpenDevice& device);
void port_out(std::uint16_t port, std::uint8_t value);

}  // namespace platform::linux_host
