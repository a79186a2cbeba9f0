// User data by logical block: READ CAPACITY, READ (10) and (12), SEEK (10).
#include <algorithm>
#include <cstring>

#include "cd/sector.h"
#include "common/byte_order.h"
#include "vdrive/commands.h"

namespace vdrive {

namespace {

constexpr std::uint32_t kBlockLength = cd::kUserDataSize;
constexpr std::size_t kForm1UserData = 24;

// The blocks from `first` on, 2048 bytes of user data each: Mode 1 and Mode 2
// Form 1 sectors have them; any other sector ends the command.
void read_blocks(const Request& request, scsi::Outcome& reply, std::int64_t first,
                 std::int64_t count) {
    if (first + count > request.disc.image.sectors) {
        set_check_condition(reply, scsi::kLbaOutOfRange);
        return;
    }
    auto room = static_cast<std::uint32_t>(request.data_in.size());
    // A damaged disc is read sector by sector, each tried.
    bool undamaged = request.setup.damage.empty();
    std::int64_t delay_ms = 0;
    PickedUp sector;
    std::int64_t n = 0;
    while (n < count && reply.transferred < room) {
        auto lba = static_cast<std::int32_t>(first + n);
        // Whole blocks of an image of user data go straight to the host.
        std::uint32_t whole = (room - reply.transferred) / kBlockLength;
        std::int32_t direct =
            undamaged ? read_stored_user_data(
                            request.disc, lba,
                            static_cast<std::int32_t>(std::min<std::int64_t>(count - n, whole)),
                            request.data_in.data() + reply.transferred)
                      : 0;
        if (direct > 0) {
            reply.transferred += static_cast<std::uint32_t>(direct) * kBlockLength;
            request.state.position = lba + direct - 1;
            n += direct;
            continue;
        }
        ++n;
        if (!try_sector(request, reply, lba, delay_ms)) break;
        if (!pick_up(request, lba, sector)) {
            set_check_condition(reply, scsi::kUnrecoveredReadError);
            return;
        }
        std::size_t at = sector.type == SectorType::mode1         ? cd::kUserDataOffset
                         : sector.type == SectorType::mode2_form1 ? kForm1UserData
                                                                  : 0;
        if (at == 0) {
            set_check_condition(reply, scsi::kIllegalModeForThisTrack);
            return;
        }
        std::uint32_t length = std::min(kBlockLength, room - reply.transferred);
        std::memcpy(request.data_in.data() + reply.transferred, sector.bytes + at, length);
        reply.transferred += length;
        request.state.position = lba;
    }
    pace(request, n, delay_ms);
}

}  // namespace

void read_capacity(const Request& request, scsi::Outcome& reply) {
    std::uint8_t answer[8];
    cdkit::put_be32(answer, static_cast<std::uint32_t>(request.disc.image.sectors - 1));
    cdkit::put_be32(answer + 4, kBlockLength);
    give(request, reply, answer, sizeof answer, sizeof answer);
}

void read_10(const Request& request, scsi::Outcome& reply) {
    read_blocks(request, reply, cdkit::get_be32(request.cdb + 2), cdkit::get_be16(request.cdb + 7));
}

void read_12(const Request& request, scsi::Outcome& reply) {
    read_blocks(request, reply, cdkit::get_be32(request.cdb + 2), cdkit::get_be32(request.cdb + 6));
}

void seek_10(const Request& request, scsi::Outcome& reply) {
    std::int64_t lba = cdkit::get_be32(request.cdb + 2);
    if (lba >= request.disc.image.sectors) {
        set_check_condition(reply, scsi::kLbaOutOfRange);
        return;
    }
    request.state.position = static_cast<std::int32_t>(lba);
}

}  // namespace vdrive
