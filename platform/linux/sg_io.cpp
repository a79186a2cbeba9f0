// The one place where a pass-through record meets SG_IO.
#include "platform/linux/sg_io.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstdint>

namespace platform::linux_host {

namespace {

// sg_io_hdr's driver_status: the low nibble is the driver's verdict, and
// "sense data follows" is no error of its own.
constexpr unsigned kDriverMask = 0x0F;
constexpr unsigned kDriverSense = 0x08;

ScsiOutcome sg_io(int fd, const ScsiCommand& command) {
    sg_io_hdr_t header = sg_io_header(command);
    if (ioctl(fd, SG_IO, &header) < 0) return {};
    return sg_io_outcome(header);
}

}  // namespace

sg_io_hdr_t sg_io_header(const ScsiCommand& command) {
    sg_io_hdr_t header{};
    header.interface_id = 'S';
    switch (command.direction) {
        case DataDirection::none:
            header.dxfer_direction = SG_DXFER_NONE;
            break;
        case DataDirection::in:
            header.dxfer_direction = SG_DXFER_FROM_DEV;
            break;
        case DataDirection::out:
            header.dxfer_direction = SG_DXFER_TO_DEV;
            break;
    }
    header.cmd_len = command.cdb_length;
    header.cmdp = const_cast<unsigned char*>(command.cdb);
    if (command.direction != DataDirection::none) {
        header.dxfer_len = command.data_length;
        header.dxferp = command.data;
    }
    header.mx_sb_len = command.sense_capacity;
    header.sbp = command.sense;
    std::uint64_t milliseconds = std::uint64_t{command.timeout_seconds} * 1000;
    header.timeout = static_cast<unsigned>(std::min<std::uint64_t>(milliseconds, UINT32_MAX));
    return header;
}

ScsiOutcome sg_io_outcome(const sg_io_hdr_t& header) {
    unsigned driver = header.driver_status & kDriverMask;
    if (header.host_status != 0 || (driver != 0 && driver != kDriverSense)) return {};
    ScsiOutcome outcome;
    outcome.delivered = true;
    outcome.status = header.status;
    outcome.sense_length = std::min<unsigned>(header.sb_len_wr, header.mx_sb_len);
    std::int64_t resid = std::clamp<std::int64_t>(header.resid, 0, header.dxfer_len);
    outcome.transferred = header.dxfer_len - static_cast<std::uint32_t>(resid);
    return outcome;
}

bool pass_through(OpenDevice& device, const ControlRequest& request) {
    if (device.kind != DeviceKind::block_device && device.kind != DeviceKind::char_device) {
        return false;
    }
    ScsiCommand command;
    if (!unpack_request(request, command)) return false;
    ScsiOutcome outcome = sg_io(device.fd, command);
    if (!outcome.delivered) return false;
    pack_reply(request, outcome);
    return true;
}

}  // namespace platform::linux_host
