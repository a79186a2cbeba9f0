// The one place where a pass-through record meets SG_IO.
#include "platform/linux/pass_through.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/control_codes.h"

namespace platform::linux_host {

namespace {

constexpr std::uint32_t kRecordSize = sizeof(SCSI_PASS_THROUGH_DIRECT);
constexpr std::uint8_t kMaxCdbLength = 16;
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

bool unpack_request(const ControlRequest& request, ScsiCommand& command) {
    command = ScsiCommand{};
    if (request.input == nullptr || request.input_length < kRecordSize) return false;
    if (request.output == nullptr || request.output_length < kRecordSize) return false;
    SCSI_PASS_THROUGH_DIRECT record;
    std::memcpy(&record, request.input, kRecordSize);
    if (record.Length != kRecordSize) return false;
    if (record.CdbLength == 0 || record.CdbLength > kMaxCdbLength) return false;

    // The record is read from the input but its fields are pointed at in
    // place, so the command stays valid while the caller's buffers do.
    const auto* input = static_cast<const std::uint8_t*>(request.input);
    command.cdb = input + offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb);
    command.cdb_length = record.CdbLength;
    command.data = record.DataBuffer;
    command.data_length = record.DataTransferLength;
    command.timeout_seconds = record.TimeOutValue;
    if (record.DataTransferLength == 0) {
        command.direction = DataDirection::none;
    } else if (record.DataBuffer == nullptr) {
        return false;
    } else if (record.DataIn == SCSI_IOCTL_DATA_IN) {
        command.direction = DataDirection::in;
    } else if (record.DataIn == SCSI_IOCTL_DATA_OUT) {
        command.direction = DataDirection::out;
    } else {
        return false;
    }

    if (record.SenseInfoLength > 0) {
        std::uint64_t end = std::uint64_t{record.SenseInfoOffset} + record.SenseInfoLength;
        if (record.SenseInfoOffset < kRecordSize || end > request.output_length) return false;
        command.sense = static_cast<std::uint8_t*>(request.output) + record.SenseInfoOffset;
        command.sense_capacity = record.SenseInfoLength;
    }
    return true;
}

void pack_reply(const ControlRequest& request, const ScsiOutcome& outcome) {
    SCSI_PASS_THROUGH_DIRECT record;
    std::memcpy(&record, request.input, kRecordSize);
    record.ScsiStatus = outcome.status;
    record.SenseInfoLength = outcome.sense_length;
    record.DataTransferLength = std::min(outcome.transferred, record.DataTransferLength);
    // The input and output may be one buffer; memmove keeps that safe.
    std::memmove(request.output, &record, kRecordSize);
    *request.returned =
        outcome.sense_length > 0 ? record.SenseInfoOffset + outcome.sense_length : kRecordSize;
}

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
    ScsiCommand command;
    if (!unpack_request(request, command)) return false;
    ScsiOutcome outcome;
    switch (device.kind) {
        case DeviceKind::regular_file:
            outcome = image_command(device, command);
            break;
        case DeviceKind::block_device:
        case DeviceKind::char_device:
            outcome = sg_io(device.fd, command);
            break;
        default:
            return false;
    }
    if (!outcome.delivered) return false;
    pack_reply(request, outcome);
    return true;
}

}  // namespace platform::linux_host
