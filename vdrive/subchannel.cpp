#include "vdrive/subchannel.h"

#include "cd/bcd.h"
#include "common/address.h"

namespace vdrive {

namespace {
constexpr std::uint8_t kAdrPosition = 0x1;
}  // namespace

void make_q(const Track& track, std::int32_t lba, std::uint8_t q[cd::kChannelSize]) {
    bool pregap = lba < track.first;
    q[0] = static_cast<std::uint8_t>(track.control << 4 | kAdrPosition);
    q[1] = cd::to_bcd(track.number);
    q[2] = pregap ? 0 : 1;
    cd::put_bcd_msf(pregap ? track.first - lba : lba - track.first, q + 3);
    q[6] = 0;
    cd::put_bcd_msf(lba + cdkit::kLbaOffset, q + 7);
    cd::seal_q(q);
}

void make_block(const Track& track, std::int32_t lba,
                std::uint8_t block[cd::kSubchannelBlockSize]) {
    cd::ChannelTable channels{};
    make_q(track, lba, channels[cd::kQ].data());
    cd::interleave(channels, block);
}

}  // namespace vdrive
