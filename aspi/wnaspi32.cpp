// The two entry points of the ASPI library, over this machine's SCSI devices.
#include <cstdint>

#include "aspi/layer.h"

#define ASPI_EXPORT extern "C" __attribute__((visibility("default")))

ASPI_EXPORT std::uint32_t SendASPI32Command(void* srb) {
    return aspi::send_command(platform::os(), platform::host_scsi_topology(), srb);
}

ASPI_EXPORT std::uint32_t GetASPI32SupportInfo() {
    return aspi::support_info(platform::host_scsi_topology());
}
