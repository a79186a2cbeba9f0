// ASPI over the Linux SCSI generic driver: each request runs as one
// pass-through command on the target's SCSI generic node and is complete when
// it returns, so no caller ever waits for its event.
#pragma once

#include <cstdint>

#include "aspi/aspi.h"
#include "platform/linux/scsi_sysfs.h"
#include "platform/platform.h"

namespace aspi {

using platform::linux_host::count_scsi_hosts;
using platform::linux_host::generic_device;
using platform::linux_host::scsi_host_present;
using platform::linux_host::SystemLayout;

// GetASPI32SupportInfo: SS_COMP and the number of adapters in the low byte,
// or SS_NO_ADAPTERS.
std::uint32_t support_info(const SystemLayout& layout);

// SendASPI32Command: runs the request and returns its final SRB_Status.
std::uint32_t send_command(platform::Platform& os, const SystemLayout& layout, void* request);

}  // namespace aspi
