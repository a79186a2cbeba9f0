// ASPI over the Linux SCSI generic driver: each request runs as one
// pass-through command on the target's SCSI generic node and is complete when
// it returns, so no caller ever waits for its event.
#pragma once

#include <cstdint>

#include "aspi/aspi.h"
#include "aspi/scsi_sysfs.h"
#include "platform/platform.h"

namespace aspi {

// GetASPI32SupportInfo: SS_COMP and the number of adapters in the low byte,
// or SS_NO_ADAPTERS.
std::uint32_t support_info(const SystemLayout& layout);

// SendASPI32Command: runs the request and returns its final SRB_Status.
std::uint32_t send_command(platform::Platform& os, const SystemLayout& layout, void* request);

}  // namespace aspi
