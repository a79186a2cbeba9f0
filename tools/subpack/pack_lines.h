// The eight lines of one block: "PACK%4d(%c):" with the block counter and
// the channel letter, then the channel's twelve bytes as "%02X ", then "\n".
#pragma once

#include <cstdint>

#include "cd/subchannel.h"
#include "common/block_writer.h"

namespace subpack {

void print_pack(std::int64_t block_counter, const cd::ChannelTable& channels,
                cdkit::BlockWriter& out);

}  // namespace subpack
