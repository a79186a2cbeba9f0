// SCSI commands on the double: pass-through requests on scripted devices.
#include <algorithm>
#include <cstring>

#include "platform/double/fake_platform.h"

namespace platform {

namespace {

constexpr std::uint32_t kRecordSize = sizeof(SCSI_PASS_THROUGH_DIRECT);

}  // namespace

// --- scripted outcomes ---

scsi::Outcome answer_data(const scsi::Command& command, std::span<const std::uint8_t> bytes) {
    std::size_t n = std::min(bytes.size(), command.data_in.size());
    if (n > 0) std::memcpy(command.data_in.data(), bytes.data(), n);
    return scsi::good(static_cast<std::uint32_t>(n));
}

scsi::Outcome answer_sense(std::span<const std::uint8_t> sense, std::uint8_t status) {
    scsi::Outcome outcome = answer_status(status);
    std::size_t n = std::min(sense.size(), outcome.sense.size());
    std::copy_n(sense.begin(), n, outcome.sense.begin());
    outcome.sense_length = static_cast<std::uint8_t>(n);
    return outcome;
}

scsi::Outcome answer_status(std::uint8_t status) {
    scsi::Outcome outcome = scsi::good();
    outcome.status = status;
    return outcome;
}

scsi::Outcome request_fails() {
    return scsi::Outcome{};
}

// --- pass-through ---

void FakeDevice::answer_scsi(ScsiResponder responder) {
    FakePlatform* platform = owner;
    std::string target = name;
    controls[IOCTL_SCSI_PASS_THROUGH_DIRECT] = [=](ControlContext& context) {
        if (context.input.size() < kRecordSize || context.output_length < kRecordSize) {
            return false;
        }
        SCSI_PASS_THROUGH_DIRECT record;
        std::memcpy(&record, context.input.data(), kRecordSize);
        if (record.CdbLength == 0 || record.CdbLength > sizeof record.Cdb) return false;
        auto* data = static_cast<std::uint8_t*>(record.DataBuffer);
        scsi::Command command;
        command.cdb = {record.Cdb, record.CdbLength};
        if (record.DataTransferLength > 0) {
            if (record.DataIn == SCSI_IOCTL_DATA_IN) {
                command.direction = scsi::Direction::in;
                command.data_in = {data, record.DataTransferLength};
            } else {
                command.direction = scsi::Direction::out;
                command.data_out = {data, record.DataTransferLength};
            }
        }
        platform->record_command(ScsiCommandSeen{target,
                                                 {record.Cdb, record.Cdb + record.CdbLength},
                                                 command.direction,
                                                 record.DataTransferLength,
                                                 0});

        scsi::Outcome outcome = responder(command);
        if (!outcome.delivered) return false;
        if (command.direction == scsi::Direction::in) {
            record.DataTransferLength = std::min(outcome.transferred, record.DataTransferLength);
        }
        std::uint32_t sense_room =
            record.SenseInfoOffset < context.output_length
                ? std::min<std::uint32_t>(record.SenseInfoLength,
                                          context.output_length - record.SenseInfoOffset)
                : 0;
        auto sense_length =
            static_cast<std::uint8_t>(std::min<std::uint32_t>(outcome.sense_length, sense_room));
        if (sense_length > 0) {
            std::memcpy(static_cast<std::uint8_t*>(context.output) + record.SenseInfoOffset,
                        outcome.sense.data(), sense_length);
        }
        record.ScsiStatus = outcome.status;
        record.SenseInfoLength = sense_length;
        std::memcpy(context.output, &record, kRecordSize);
        context.returned = sense_length > 0 ? record.SenseInfoOffset + sense_length : kRecordSize;
        return true;
    };
}

}  // namespace platform
