// The SCSI adapters of this machine and the devices behind them, as ASPI
// numbers them: adapter N is the system's SCSI host (port) N.
#pragma once

#include <string>

namespace platform {

class ScsiTopology {
  public:
    virtual ~ScsiTopology() = default;
    virtual int adapter_count() const = 0;
    virtual bool adapter_present(int adapter) const = 0;
    // The name to open for pass-through requests to a device, or "" when
    // there is none at that address.
    virtual std::string device_name(int adapter, int target, int lun) const = 0;
};

// This machine's.
const ScsiTopology& host_scsi_topology();

}  // namespace platform
