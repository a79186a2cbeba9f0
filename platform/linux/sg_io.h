// A pass-through request carried out by the SCSI generic driver (SG_IO),
// which serves the block and generic nodes of every SCSI device.
#pragma once

#include <scsi/sg.h>

#include "platform/linux/open_device.h"
#include "platform/pass_through_record.h"

namespace platform::linux_host {

// The SG_IO mapping, in both directions: the driver writes sense straight
// into `outcome`, which sg_io_outcome completes from what the driver said.
sg_io_hdr_t sg_io_header(const PassThrough& pass_through, scsi::Outcome& outcome);
void sg_io_outcome(const sg_io_hdr_t& header, scsi::Outcome& outcome);

// IOCTL_SCSI_PASS_THROUGH_DIRECT on a block or character device.
bool pass_through(OpenDevice& device, const ControlRequest& request);

}  // namespace platform::linux_host
