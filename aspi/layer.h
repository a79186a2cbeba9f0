// ASPI over the system's SCSI pass-through: each request runs as one
// pass-through command on the device the topology names for its address and
// is complete when it returns; its event, when it asked for one, is set
// then, so a caller that waits for it returns at once.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/scsi_topology.h"
#include "scsi/aspi.h"

namespace aspi {

// GetASPI32SupportInfo: SS_COMP and the number of adapters in the low byte,
// or SS_NO_ADAPTERS.
std::uint32_t support_info(const platform::ScsiTopology& topology);

// SendASPI32Command: runs the request and returns its final SRB_Status.
std::uint32_t send_command(platform::Platform& os, const platform::ScsiTopology& topology,
                           void* request);

}  // namespace aspi
