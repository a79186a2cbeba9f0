// Linux SCSI devices as sysfs lists them: the hosts present and each
// device's SCSI generic node by host:channel:target:lun. The ASPI layer and
// the miniport identify request both find their devices here.
#pragma once

#include <string>
#include <utility>

#include "platform/scsi_topology.h"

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

// ASPI's adapters as sysfs lists the SCSI hosts; a device is reached
// through its SCSI generic node.
class SysfsTopology final : public ScsiTopology {
  public:
    explicit SysfsTopology(SystemLayout layout) : layout_(std::move(layout)) {}
    int adapter_count() const override { return count_scsi_hosts(layout_); }
    bool adapter_present(int adapter) const override { return scsi_host_present(layout_, adapter); }
    std::string device_name(int adapter, int target, int lun) const override {
        return generic_device(layout_, adapter, 0, target, lun);
    }

  private:
    SystemLayout layout_;
};

}  // namespace platform::linux_host
