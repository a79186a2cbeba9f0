// Where ASPI addresses meet Linux SCSI devices: adapter = SCSI host number,
// target = SCSI target id, and each device's SCSI generic node, all read from
// sysfs.
#pragma once

#include <string>

namespace aspi {

struct SystemLayout {
    std::string sysfs = "/sys";
    std::string dev = "/dev";
};

// The SCSI hosts present.
int count_scsi_hosts(const SystemLayout& layout);
bool scsi_host_present(const SystemLayout& layout, int host);
// The SCSI generic node of a device ("/dev/sg1"), or "" when it has none.
std::string generic_device(const SystemLayout& layout, int host, int channel, int target, int lun);

}  // namespace aspi
