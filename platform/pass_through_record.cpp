#include "platform/pass_through_record.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/control_codes.h"

namespace platform {

namespace {

constexpr std::uint32_t kRecordSize = sizeof(SCSI_PASS_THROUGH_DIRECT);

}  // namespace

bool unpack_request(const ControlRequest& request, PassThrough& pass_through) {
    pass_through = PassThrough{};
    scsi::Command& command = pass_through.command;
    if (request.input == nullptr || request.input_length < kRecordSize) return false;
    if (request.output == nullptr || request.output_length < kRecordSize) return false;
    SCSI_PASS_THROUGH_DIRECT record;
    std::memcpy(&record, request.input, kRecordSize);
    if (record.Length != kRecordSize) return false;
    if (record.CdbLength == 0 || record.CdbLength > scsi::kLongestCdb) return false;

    // The record is read from the input but its fields are pointed at in
    // place, so the command stays valid while the caller's buffers do.
    const auto* input = static_cast<const std::uint8_t*>(request.input);
    command.cdb = {input + offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb), record.CdbLength};
    pass_through.timeout_seconds = record.TimeOutValue;
    auto* data = static_cast<std::uint8_t*>(record.DataBuffer);
    if (record.DataTransferLength == 0) {
        command.direction = scsi::Direction::none;
    } else if (data == nullptr) {
        return false;
    } else if (record.DataIn == SCSI_IOCTL_DATA_IN) {
        command.direction = scsi::Direction::in;
        command.data_in = {data, record.DataTransferLength};
    } else if (record.DataIn == SCSI_IOCTL_DATA_OUT) {
        command.direction = scsi::Direction::out;
        command.data_out = {data, record.DataTransferLength};
    } else {
        return false;
    }

    if (record.SenseInfoLength > 0) {
        std::uint64_t end = std::uint64_t{record.SenseInfoOffset} + record.SenseInfoLength;
        if (record.SenseInfoOffset < kRecordSize || end > request.output_length) return false;
        pass_through.sense_capacity = record.SenseInfoLength;
    }
    return true;
}

void pack_reply(const ControlRequest& request, const scsi::Outcome& outcome) {
    SCSI_PASS_THROUGH_DIRECT record;
    std::memcpy(&record, request.input, kRecordSize);
    // unpack_request checked that the sense area lies inside the output.
    std::uint8_t sense_length = std::min(outcome.sense_length, record.SenseInfoLength);
    if (sense_length > 0) {
        std::memcpy(static_cast<std::uint8_t*>(request.output) + record.SenseInfoOffset,
                    outcome.sense.data(), sense_length);
    }
    record.ScsiStatus = outcome.status;
    record.SenseInfoLength = sense_length;
    record.DataTransferLength = std::min(outcome.transferred, record.DataTransferLength);
    // The input and output may be one buffer; memmove keeps that safe.
    std::memmove(request.output, &record, kRecordSize);
    *request.returned = sense_length > 0 ? record.SenseInfoOffset + sense_length : kRecordSize;
}

}  // namespace platform
