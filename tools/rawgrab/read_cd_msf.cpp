#include "tools/rawgrab/read_cd_msf.h"

#include <cstring>

namespace {

constexpr std::uint8_t kReadCdMsf = 0xB9;
constexpr std::uint8_t kRawPtoW = 1;  // subchannel selection: 96 raw bytes a sector
constexpr int kTries = 3;

void put_msf(std::uint8_t* at, cdkit::Msf msf) {
    at[0] = static_cast<std::uint8_t>(msf.m);
    at[1] = static_cast<std::uint8_t>(msf.s);
    at[2] = static_cast<std::uint8_t>(msf.f);
}

}  // namespace

int read_cd_msf(scsi::Transport& transport, std::uint8_t* transfer, std::span<char> device,
                int sector_type, cdkit::Msf start, cdkit::Msf end, std::uint8_t flags) {
    std::uint8_t cdb[12] = {kReadCdMsf, static_cast<std::uint8_t>(sector_type * 4)};
    put_msf(cdb + 3, start);
    put_msf(cdb + 6, end);
    cdb[9] = flags;
    cdb[10] = kRawPtoW;

    // The subchannel part keeps the last sector's block until a drive writes it.
    std::memset(transfer, 0, kRawSectorSize);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        int ready = scsi::wait_unit_ready(transport, device);
        if (ready == scsi::kAspiUnavailable) return ready;
        if (ready != 1) continue;
        int sent = scsi::scsi_send(transport, device, cdb, sizeof cdb, nullptr, transfer,
                                   kTransferSize, scsi::kDataIn);
        if (sent == scsi::kAspiUnavailable) return sent;
        if (sent == 1) return 1;
    }
    return -2;
}
