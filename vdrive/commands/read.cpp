// User data by logical block: READ CAPACITY and READ(10).
#include <algorithm>
#include <cstring>

#include "cd/sector.h"
#include "common/byte_order.h"
#include "vdrive/commands.h"

namespace vdrive {

namespace {
constexpr std::uint32_t kBlockLength = cd::kUserDataSize;
}  // namespace

void read_capacity(const Request& request, Reply& reply) {
    std::uint8_t answer[8];
    cdkit::put_be32(answer, static_cast<std::uint32_t>(request.disc.image.sectors - 1));
    cdkit::put_be32(answer + 4, kBlockLength);
    give(request, reply, answer, sizeof answer, sizeof answer);
}

void read_10(const Request& request, Reply& reply) {
    std::int64_t first = cdkit::get_be32(request.cdb + 2);
    std::int64_t count = cdkit::get_be16(request.cdb + 7);
    if (first + count > request.disc.image.sectors) {
        set_check_condition(reply, scsi::kLbaOutOfRange);
        return;
    }
    auto room = static_cast<std::uint32_t>(request.data_in.size());
    std::uint8_t user_data[kBlockLength];
    for (std::int64_t n = 0; n < count && reply.transferred < room; ++n) {
        if (!read_user_data(request.disc, static_cast<std::int32_t>(first + n), user_data)) {
            set_check_condition(reply, scsi::kUnrecoveredReadError);
            return;
        }
        std::uint32_t length = std::min(kBlockLength, room - reply.transferred);
        std::memcpy(request.data_in.data() + reply.transferred, user_data, length);
        reply.transferred += length;
    }
}

}  // namespace vdrive
