// What the image drive gives back for one command: its status, the bytes it
// put into the host's buffer, and for CHECK CONDITION fixed-format sense data,
// as a real drive gives them.
#pragma once

#include <cstdint>

#include "scsi/sense.h"

namespace vdrive {

inline constexpr std::size_t kSenseSize = scsi::kFixedSenseSize;

struct Reply {
    // False when the command could not even be carried across the bus (the
    // host offered data to a command that takes none): no status at all.
    bool delivered = true;
    std::uint8_t status = scsi::kStatusGood;
    std::uint32_t transferred = 0;        // bytes put into the host's buffer
    std::uint8_t sense[kSenseSize] = {};  // all zero unless CHECK CONDITION
};

inline void set_check_condition(Reply& reply, scsi::SenseCode code) {
    reply.status = scsi::kStatusCheckCondition;
    scsi::put_fixed_sense(code, reply.sense);
}

}  // namespace vdrive
