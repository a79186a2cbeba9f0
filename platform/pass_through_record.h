// IOCTL_SCSI_PASS_THROUGH_DIRECT taken apart and put together again: the
// request record and its output buffer become one SCSI command, and the
// command's outcome goes back into the caller's record. Whatever carries the
// command out (the kernel's SCSI generic driver, the image drive) works on
// these plain values.
#pragma once

#include <cstdint>

#include "scsi/command.h"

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

// A pass-through request taken apart: the command, and what the record asks
// of whoever carries it out.
struct PassThrough {
    scsi::Command command;
    std::uint32_t timeout_seconds = 0;
    std::uint8_t sense_capacity = 0;  // sense bytes the caller's output has room for
};

// The command a request describes; false when the record is malformed.
bool unpack_request(const ControlRequest& request, PassThrough& pass_through);
// The outcome written back: the updated record at the start of the output
// buffer, the sense bytes that fit into the record's sense area, and the
// returned count (the sense area's end when sense came back, else the
// record's size).
void pack_reply(const ControlRequest& request, const scsi::Outcome& outcome);

}  // namespace platform
