// Commands through the pass-through request on a device opened by path, one
// open and close per command.
#include <algorithm>
#include <cstring>

#include "platform/control_codes.h"
#include "transport/transport.h"

namespace transport {

namespace {

using platform::SCSI_PASS_THROUGH_DIRECT;

constexpr std::uint32_t kRecordSize = sizeof(SCSI_PASS_THROUGH_DIRECT);
// The request gets this much of the output buffer: the record, then sense.
constexpr std::uint32_t kRequestOutput = 256;
constexpr std::uint8_t kSenseAsked = kRequestOutput - kRecordSize;
constexpr std::uint8_t kAddressField = 6;  // PathId, TargetId, Lun: the driver ignores them
constexpr std::uint32_t kTimeoutSeconds = 90000;
constexpr std::uint8_t kOutputFill = 0x55;

SCSI_PASS_THROUGH_DIRECT make_request(const std::uint8_t* cdb, std::uint32_t cdb_length,
                                      std::uint8_t* data, std::uint32_t data_length,
                                      std::uint8_t data_in) {
    SCSI_PASS_THROUGH_DIRECT request{};
    request.Length = kRecordSize;
    request.ScsiStatus = 0;
    request.PathId = request.TargetId = request.Lun = kAddressField;
    request.CdbLength = static_cast<std::uint8_t>(cdb_length);
    request.SenseInfoLength = kSenseAsked;
    request.DataIn = data_in;
    request.DataTransferLength = data_length;
    request.TimeOutValue = kTimeoutSeconds;
    request.DataBuffer = data;
    request.SenseInfoOffset = kRecordSize;
    std::memcpy(request.Cdb, cdb, cdb_length);
    return request;
}

// How the command ended, from the record the request gave back and the sense
// area after it.
scsi::Outcome outcome_of(const SCSI_PASS_THROUGH_DIRECT& reply, const std::uint8_t* output,
                         std::uint32_t returned) {
    scsi::Outcome outcome = scsi::good(reply.DataTransferLength);
    outcome.status = reply.ScsiStatus;
    if (returned > kRecordSize) {
        outcome.sense_length =
            static_cast<std::uint8_t>(std::min<std::uint32_t>(returned - kRecordSize, kSenseAsked));
        std::memcpy(outcome.sense.data(), output + kRecordSize, outcome.sense_length);
    }
    return outcome;
}

}  // namespace

int passthrough_execute(Transport& transport, const char* path, const std::uint8_t* cdb,
                        std::uint32_t cdb_length, std::uint8_t* sense, std::uint8_t* data,
                        std::uint32_t data_length, std::uint8_t data_in) {
    // The record, then the sense area whose 256 bytes a sense buffer receives.
    std::uint8_t output[kRecordSize + kSenseBufferSize];
    std::memset(output, kOutputFill, sizeof output);
    if (cdb_length > scsi::kLongestCdb) {
        transport.tell({Notice::Kind::cdb_too_long});
        return -1;
    }
    platform::Platform& os = transport.os;
    platform::Handle device =
        os.open(path, platform::kGenericRead | platform::kGenericWrite,
                platform::kShareRead | platform::kShareWrite, platform::kNoFlags);
    if (device == platform::kInvalidHandle) {
        // The device is opened again for every command; saying once why a
        // file is no drive is enough.
        std::string why = os.why_open_failed();
        if (!why.empty() && transport.refusals_reported.insert(path).second)
            transport.tell({Notice::Kind::not_a_drive, path, why});
        // An image refused for its content would be refused at every later
        // open: its reason says all there is.
        if (os.open_failure() == platform::OpenFailure::image_content) return kImageRefused;
        transport.tell({Notice::Kind::open_failed, path});
        return -1;
    }
    SCSI_PASS_THROUGH_DIRECT request = make_request(cdb, cdb_length, data, data_length, data_in);
    std::uint32_t returned = 0;
    bool done = os.device_control(device, platform::IOCTL_SCSI_PASS_THROUGH_DIRECT, &request,
                                  kRecordSize, output, kRequestOutput, &returned);
    os.close(device);
    if (!done) {
        transport.last = scsi::Outcome{};
        return -2;
    }

    SCSI_PASS_THROUGH_DIRECT reply;
    std::memcpy(&reply, output, kRecordSize);
    transport.last = outcome_of(reply, output, returned);
    bool rejected = reply.ScsiStatus != 0;
    bool sense_came_back = returned > kRecordSize;
    if (rejected || (sense_came_back && sense != nullptr)) {
        if (sense) std::memcpy(sense, output + kRecordSize, kSenseBufferSize);
        return -2;
    }
    return 1;
}

}  // namespace transport
