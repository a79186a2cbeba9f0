// READ CD and READ CD MSF: which parts of each sector go to the host, and the
// blocks made from them.
#pragma once

#include <cstdint>

#include "vdrive/disc.h"
#include "vdrive/sense.h"

namespace vdrive {

// The parts byte 9 (main channel, error flags) and byte 10 (subchannel) ask for.
struct Selection {
    std::uint32_t main_begin = 0;  // byte range of the raw sector
    std::uint32_t main_end = 0;
    std::uint32_t c2_length = 0;  // error flags after the main channel
    bool raw_subchannel = false;  // 96 bytes of raw P-W after those
    std::uint32_t block_length() const;
};

// False for the combinations that a Mode 1 track cannot give contiguously
// (sync without header, EDC/ECC without user data), the reserved error-flag
// code, and subchannel forms other than none and raw P-W.
bool select_fields(std::uint8_t flags, std::uint8_t subchannel, Selection& selection);

// Carries out READ CD (0xBE) or READ CD MSF (0xB9), whose 12 bytes are in `cdb`.
void read_cd(Disc& disc, const std::uint8_t* cdb, std::uint8_t* data, std::uint32_t data_length,
             Reply& reply);

}  // namespace vdrive
