// SCSI commands on the double: pass-through requests on scripted devices.
#include <algorithm>
#include <cstring>

#include "platform/double/fake_platform.h"

namespace platform {

namespace {

constexpr std::uint32_t kRecordSize = sizeof(SCSI_PASS_THROUGH_DIRECT);

void copy_out(const std::vector<std::uint8_t>& from, void* to, std::size_t room) {
    std::size_t n = std::min(from.size(), room);
    if (n > 0) std::memcpy(to, from.data(), n);
}

}  // namespace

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
        ScsiCommandSeen seen;
        seen.target = target;
        seen.cdb.assign(record.Cdb, record.Cdb + record.CdbLength);
        seen.length = record.DataTransferLength;
        seen.direction = record.DataTransferLength == 0        ? 'n'
                         : record.DataIn == SCSI_IOCTL_DATA_IN ? 'i'
                                                               : 'o';
        platform->record_command(seen);

        ScsiAnswer answer = responder(seen.cdb);
        if (answer.fails) return false;
        if (seen.direction == 'i') {
            copy_out(answer.data, record.DataBuffer, record.DataTransferLength);
            record.DataTransferLength = static_cast<std::uint32_t>(
                std::min<std::size_t>(answer.data.size(), record.DataTransferLength));
        }
        std::uint32_t sense_room =
            record.SenseInfoOffset < context.output_length
                ? std::min<std::uint32_t>(record.SenseInfoLength,
                                          context.output_length - record.SenseInfoOffset)
                : 0;
        auto sense_length =
            static_cast<std::uint8_t>(std::min<std::size_t>(answer.sense.size(), sense_room));
        copy_out(answer.sense, static_cast<std::uint8_t*>(context.output) + record.SenseInfoOffset,
                 sense_length);
        record.ScsiStatus = answer.status;
        record.SenseInfoLength = sense_length;
        std::memcpy(context.output, &record, kRecordSize);
        context.returned = sense_length > 0 ? record.SenseInfoOffset + sense_length : kRecordSize;
        return true;
    };
}

}  // namespace platform
