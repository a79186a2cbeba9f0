// What the handlers share to put their answers into the host's buffer.
#include <algorithm>
#include <cstring>

#include "cd/address.h"
#include "common/byte_order.h"
#include "vdrive/commands.h"

namespace vdrive {

void give(const Request& request, scsi::Outcome& reply, const std::uint8_t* bytes,
          std::uint32_t length, std::uint32_t allocation_length) {
    auto room = static_cast<std::uint32_t>(request.data_in.size());
    reply.transferred = std::min({length, room, allocation_length});
    if (reply.transferred) std::memcpy(request.data_in.data(), bytes, reply.transferred);
}

void put_address(std::int32_t lba, bool msf, std::uint8_t* out) {
    if (!msf) {
        cdkit::put_be32(out, static_cast<std::uint32_t>(lba));
        return;
    }
    cd::Msf address = cd::lba_to_msf(lba);
    out[0] = 0;
    out[1] = static_cast<std::uint8_t>(address.m);
    out[2] = static_cast<std::uint8_t>(address.s);
    out[3] = static_cast<std::uint8_t>(address.f);
}

}  // namespace vdrive
