// The subchannel of a sector, made up when the image comes without one, the
// way a pressed disc carries it.
#pragma once

#include <cstdint>

#include "cd/subchannel.h"
#include "vdrive/image.h"

namespace vdrive {

// Q in mode 1 for `lba` in `track`: its control and number, index 1 and the
// relative time from the track's start (index 0 and a time counting down
// before it), the absolute time LBA + 150, and the CRC.
void make_q(const Track& track, std::int32_t lba, std::uint8_t q[cd::kChannelSize]);

// The whole raw block for `lba` in `track`: P clear, Q from make_q, R to W
// zero.
void make_block(const Track& track, std::int32_t lba, std::uint8_t block[cd::kSubchannelBlockSize]);

}  // namespace vdrive
