// IOCTL_SCSI_PASS_THROUGH_DIRECT taken apart and put together again: the
// request record and its output buffer become one SCSI command, and the
// command's outcome goes back into the caller's record. Whatever carries the
// command out (the kernel's SCSI generic driver, the image drive) works on
// these plain values.
#pragma once

#include <cstdint>

namespace platform {

// One device control request as the caller gave it.
struct ControlRequest {
    std::uint32_t code;
    const void* input;
    std::uint32_t input_length;
    void* output;
    std::uint32_t output_length;
    std::uint32_t* returned;  // set to 0 before the request is carried out
};

enum class DataDirection { none, in, out };

struct ScsiCommand {
    const std::uint8_t* cdb = nullptr;
    std::uint8_t cdb_length = 0;
    DataDirection direction = DataDirection::none;
    void* data = nullptr;
    std::uint32_t data_length = 0;
    std::uint8_t* sense = nullptr;  // inside the caller's output buffer
    std::uint8_t sense_capacity = 0;
    std::uint32_t timeout_seconds = 0;
};

struct ScsiOutcome {
    // False when the command never got a status from the device (host or
    // driver error, timeout): the request then fails as a whole.
    bool delivered = false;
    std::uint8_t status = 0;  // SCSI status byte, 0 = GOOD
    std::uint8_t sense_length = 0;
    std::uint32_t transferred = 0;
};

// The command a request describes; false when the record is malformed.
bool unpack_request(const ControlRequest& request, ScsiCommand& command);
// The outcome written back: the updated record at the start of the output
// buffer and the returned count (the sense area's end when sense came back,
// else the record's size).
void pack_reply(const ControlRequest& request, const ScsiOutcome& outcome);

}  // namespace platform
