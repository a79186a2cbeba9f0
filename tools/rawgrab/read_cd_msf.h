// One READ CD MSF command, retried.
#pragma once

#include <cstdint>
#include <span>

#include "cd/address.h"
#include "cd/sector.h"
#include "cd/subchannel.h"
#include "transport/transport.h"

inline constexpr std::uint32_t kRawSectorSize = cd::kSectorSize;
inline constexpr std::uint32_t kSubchannelSize = cd::kSubchannelBlockSize;
inline constexpr std::uint32_t kTransferSize = kRawSectorSize + kSubchannelSize;

// Reads the sector from `start` to `end` (one sector: the transfer is fixed
// at kTransferSize bytes) into `transfer`, the raw sector first and its raw
// P-W subchannel after it. 1 when read, -2 after three failed tries, or at
// once a result that ends the run (transport::ends_run): the ASPI library is
// missing, or the device is a disc image refused for its content.
int read_cd_msf(transport::Transport& transport, std::uint8_t* transfer, std::span<char> device,
                int sector_type, cd::Msf start, cd::Msf end, std::uint8_t flags);
