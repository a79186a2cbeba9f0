#include "platform/pass_through_record.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/control_codes.h"

namespace platform {

namespace {

constexpr std::uint32_t kRecordSize = sizeof(SCSI_PASS_THROUGH_DIRECT);
constexpr std::uint8_t kMaxCdbLength = 16;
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

}  // namespace platform
