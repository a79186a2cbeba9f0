#include "tools/rawgrab/read_cd_msf.h"

#include <cstring>

#include "scsi/commands.h"

namespace {

constexpr int kTries = 3;

}  // namespace

int read_cd_msf(transport::Transport& transport, std::uint8_t* transfer, std::span<char> device,
                int sector_type, cd::Msf start, cd::Msf end, std::uint8_t flags) {
    const scsi::Packet cdb =
        scsi::cmd::read_cd_msf(sector_type, start, end, flags, scsi::subchannel::kRawPW);

    // The subchannel part keeps the last sector's block until a drive writes it.
    std::memset(transfer, 0, kRawSectorSize);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        int ready = transport::wait_unit_ready(transport, device);
        if (transport::ends_run(ready)) return ready;
        if (ready != 1) continue;
        int sent = transport::scsi_send(transport, device, cdb.data(), cdb.size(), nullptr,
                                        transfer, kTransferSize, transport::kDataIn);
        if (transport::ends_run(sent)) return sent;
        if (sent == 1) return 1;
    }
    return -2;
}
