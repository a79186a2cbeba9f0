// ASPI's adapters as Windows numbers its SCSI ports ("\\.\ScsiN:"), and the
// devices behind them as the port lists them (IOCTL_SCSI_GET_INQUIRY_DATA).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/scsi_topology.h"

namespace platform::windows_host {

// One logical unit as IOCTL_SCSI_GET_INQUIRY_DATA lists it.
struct ListedUnit {
    bool claimed;  // a class driver owns it: reached through its own device
};

// The unit at bus 0, `target`, `lun` in the reply of
// IOCTL_SCSI_GET_INQUIRY_DATA (SCSI_ADAPTER_BUS_INFO and the chain of
// SCSI_INQUIRY_DATA records it points to), read with every offset checked
// against the reply's length.
std::optional<ListedUnit> find_listed_unit(const std::uint8_t* reply, std::size_t length,
                                           int target, int lun);

// "\\.\ScsiN:"
std::string port_name(int port);

class PortTopology final : public ScsiTopology {
  public:
    int adapter_count() const override;
    bool adapter_present(int adapter) const override;
    // A unit a class driver owns is reached through the drive letter whose
    // SCSI address is its own; any other through the port, which the
    // request's address fields then route.
    std::string device_name(int adapter, int target, int lun) const override;
};

}  // namespace platform::windows_host
