// What the Linux implementation keeps for an open handle, and the request
// families that device_control dispatches to (one file each).
#pragma once

#include <cstdint>
#include <memory>

namespace vdrive {
struct Disc;
}

namespace platform::linux_host {

enum class DeviceKind {
    regular_file,  // a disc image or any other file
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
    // A regular file opened as a drive: the disc image it holds.
    std::shared_ptr<vdrive::Disc> disc;
};

// One device control request as the caller gave it.
struct ControlRequest {
    std::uint32_t code;
    const void* input;
    std::uint32_t input_length;
    void* output;
    std::uint32_t output_length;
    std::uint32_t* returned;  // set to 0 before the family is called
};

// image_pass_through.cpp: a regular file opened as a drive, served by the
// emulated drive; a file that is no disc image it serves is refused with an
// error line naming it and saying why.
bool open_image_drive(const char* name, OpenDevice& device);

// pass_through.cpp: IOCTL_SCSI_PASS_THROUGH_DIRECT.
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
