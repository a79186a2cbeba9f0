// The pieces of the miniport identify request that do not need a device:
// what a port name means and the ATA PASS-THROUGH command that carries
// IDENTIFY DEVICE.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform::linux_host {

// The port number of "\\.\ScsiN:" (the prefix in any case), or -1 when the
// name has another form.
int scsi_port_number(const char* name);

// ATA PASS-THROUGH(16): PIO data-in, the transfer length in the sector count,
// counted in 512-byte blocks, one block, the given ATA command.
std::array<std::uint8_t, 16> ata_pass_through_cdb(std::uint8_t command);

}  // namespace platform::linux_host
