// Linux SCSI devices as sysfs lists them: the hosts present and each
// device's SCSI generic node by host:channel:target:lun. The ASPI layer and
// the miniport identify request both find their devices here.
#pragma once

#include <string>

namespace platform::linux_host {

struct SystemLayout {
    std::string sysfs = "/sys";
    std::string dev = "/dev";
};

// The SCSI hosts present.
int count_scsi_hosts(const SystemLayout& layout);
bool scsi_host_present(const SystemLayout& layout, int host);
// The SCSI generic node of a device ("/dev/sg1"), or "" when it has none.
std::string generic_device(const SystemLayout& layout, int host, int channel, int target, int lun);

}  // namespace platform::linux_host
