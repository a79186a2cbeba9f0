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

scsi::Outcome sg_io(int fd, const PassThrough& pass_through) {
    scsi::Outcome outcome;
    sg_io_hdr_t header = sg_io_header(pass_through, outcome);
    if (ioctl(fd, SG_IO, &header) < 0) return {};
    sg_io_outcome(header, outcome);
    return outcome;
}

}  // namespace

sg_io_hdr_t sg_io_header(const PassThrough& pass_through, scsi::Outcome& outcome) {
    const scsi::Command& command = pass_through.command;
    sg_io_hdr_t header{};
    header.interface_id = 'S';
    switch (command.direction) {
        case scsi::Direction::none:
            header.dxfer_direction = SG_DXFER_NONE;
            break;
        case scsi::Direction::in:
            header.dxfer_direction = SG_DXFER_FROM_DEV;
            header.dxfer_len = static_cast<unsigned>(command.data_in.size());
            header.dxferp = command.data_in.data();
            break;
        case scsi::Direction::out:
            header.dxfer_direction = SG_DXFER_TO_DEV;
            header.dxfer_len = static_cast<unsigned>(command.data_out.size());
            // The driver only reads a data-out buffer.
            header.dxferp = const_cast<std::uint8_t*>(command.data_out.data());
            break;
    }
    header.cmd_len = static_cast<unsigned char>(command.cdb.size());
    header.cmdp = const_cast<unsigned char*>(command.cdb.data());
    header.mx_sb_len = pass_through.sense_capacity;
    header.sbp = pass_through.sense_capacity > 0 ? outcome.sense.data() : nullptr;
    std::uint64_t milliseconds = std::uint64_t{pass_through.timeout_seconds} * 1000;
    header.timeout = static_cast<unsigned>(std::min<std::uint64_t>(milliseconds, UINT32_MAX));
    return header;
}

void sg_io_outcome(const sg_io_hdr_t& header, scsi::Outcome& outcome) {
    unsigned driver = header.driver_status & kDriverMask;
    outcome.delivered = header.host_status == 0 && (driver == 0 || driver == kDriverSense);
    if (!outcome.delivered) return;
    outcome.status = header.status;
    outcome.sense_length = std::min<unsigned>(header.sb_len_wr, header.mx_sb_len);
    std::int64_t resid = std::clamp<std::int64_t>(header.resid, 0, header.dxfer_len);
    outcome.transferred = header.dxfer_len - static_cast<std::uint32_t>(resid);
}

bool pass_through(OpenDevice& device, const ControlRequest& request) {
    if (device.kind != DeviceKind::block_device && device.kind != DeviceKind::char_device) {
        return false;
    }
    PassThrough pass_through;
    if (!unpack_request(request, pass_through)) return false;
    scsi::Outcome outcome = sg_io(device.fd, pass_through);
    if (!outcome.delivered) return false;
    pack_reply(request, outcome);
    return true;
}

}  // namespace platform::linux_host
