// IOCTL_SCSI_PASS_THROUGH_DIRECT taken apart: the request record and its
// output buffer become one SCSI command, which goes to the SCSI generic
// driver (SG_IO) or, for a handle on a regular file, to the emulated drive
// behind a disc image. Both answer with the same outcome, which goes back
// into the caller's record.
#pragma once

#include <scsi/sg.h>

#include <cstdint>

#include "platform/linux/open_device.h"

namespace platform::linux_host {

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

// The SG_IO mapping, in both directions.
sg_io_hdr_t sg_io_header(const ScsiCommand& command);
ScsiOutcome sg_io_outcome(const sg_io_hdr_t& header);

// image_pass_through.cpp: a command to the drive emulated over a regular file.
ScsiOutcome image_command(OpenDevice& device, const ScsiCommand& command);

}  // namespace platform::linux_host
