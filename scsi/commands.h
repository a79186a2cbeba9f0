// The SCSI and MMC commands we send or answer: operation codes and the
// builders of the command blocks we send, one place for every layer.
#pragma once

#include <array>
#include <cstdint>

#include "cd/address.h"
#include "scsi/command.h"

namespace scsi {

namespace op {
inline constexpr std::uint8_t kTestUnitReady = 0x00;
inline constexpr std::uint8_t kRequestSense = 0x03;
inline constexpr std::uint8_t kInquiry = 0x12;
inline constexpr std::uint8_t kModeSelect6 = 0x15;
inline constexpr std::uint8_t kModeSense6 = 0x1A;
inline constexpr std::uint8_t kStartStopUnit = 0x1B;
inline constexpr std::uint8_t kPreventAllowMediumRemoval = 0x1E;
inline constexpr std::uint8_t kReadCapacity = 0x25;
inline constexpr std::uint8_t kRead10 = 0x28;
inline constexpr std::uint8_t kSeek10 = 0x2B;
inline constexpr std::uint8_t kReadSubChannel = 0x42;
inline constexpr std::uint8_t kReadToc = 0x43;
inline constexpr std::uint8_t kGetConfiguration = 0x46;
inline constexpr std::uint8_t kGetEventStatusNotification = 0x4A;
inline constexpr std::uint8_t kReadDiscInformation = 0x51;
inline constexpr std::uint8_t kReadTrackInformation = 0x52;
inline constexpr std::uint8_t kModeSelect10 = 0x55;
inline constexpr std::uint8_t kModeSense10 = 0x5A;
inline constexpr std::uint8_t kAtaPassThrough16 = 0x85;
inline constexpr std::uint8_t kRead12 = 0xA8;
inline constexpr std::uint8_t kGetPerformance = 0xAC;
inline constexpr std::uint8_t kSetStreaming = 0xB6;
inline constexpr std::uint8_t kReadCdMsf = 0xB9;
inline constexpr std::uint8_t kSetCdSpeed = 0xBB;
inline constexpr std::uint8_t kMechanismStatus = 0xBD;
inline constexpr std::uint8_t kReadCd = 0xBE;
// A vendor command of some drives: raw audio sectors with a choice of
// subchannel (READ CDDA).
inline constexpr std::uint8_t kReadCdda = 0xD8;
}  // namespace op

// A command block's length by its operation code's group: 6 bytes for group
// 0, 10 for groups 1 and 2, 16 for group 4, 12 for group 5; the vendor and
// reserved groups are taken as 16.
constexpr std::size_t cdb_length(std::uint8_t opcode) {
    switch (opcode >> 5) {
        case 0:
            return 6;
        case 1:
        case 2:
            return 10;
        case 5:
            return 12;
        default:
            return 16;
    }
}
// ATAPI drives take every command as a 12-byte packet.
using Packet = std::array<std::uint8_t, 12>;

// READ CD and READ CD MSF, byte 10: the subchannel selection.
namespace subchannel {
inline constexpr std::uint8_t kNone = 0;
inline constexpr std::uint8_t kRawPW = 1;
inline constexpr std::uint8_t kFormattedQ = 2;
inline constexpr std::uint8_t kDeinterleavedRW = 4;
}  // namespace subchannel

// ATA commands that travel in ATA PASS-THROUGH.
inline constexpr std::uint8_t kAtaIdentifyDevice = 0xEC;

namespace cmd {

// TEST UNIT READY, padded to a packet.
constexpr Packet test_unit_ready() {
    return Packet{op::kTestUnitReady};
}

// Standard INQUIRY data, up to `allocation` bytes, padded to a packet.
constexpr Packet inquiry(std::uint8_t allocation) {
    return Packet{op::kInquiry, 0, 0, 0, allocation};
}

// READ CD MSF from `start` up to, not including, `end`: byte 1 carries the
// expected sector type in bits 2 to 4, byte 9 the main-channel fields and
// error flags, byte 10 the subchannel selection.
constexpr Packet read_cd_msf(int sector_type, cd::Msf start, cd::Msf end, std::uint8_t fields,
                             std::uint8_t subchannel) {
    return Packet{op::kReadCdMsf,
                  static_cast<std::uint8_t>(sector_type * 4),
                  0,
                  static_cast<std::uint8_t>(start.m),
                  static_cast<std::uint8_t>(start.s),
                  static_cast<std::uint8_t>(start.f),
                  static_cast<std::uint8_t>(end.m),
                  static_cast<std::uint8_t>(end.s),
                  static_cast<std::uint8_t>(end.f),
                  fields,
                  subchannel,
                  0};
}

// ATA PASS-THROUGH(16) carrying `command`: PIO data-in, the transfer length
// in the sector count, counted in 512-byte blocks, one block.
constexpr std::array<std::uint8_t, 16> ata_pass_through_in(std::uint8_t command) {
    constexpr std::uint8_t kProtocolPioDataIn = 4 << 1;
    // T_DIR from the device, BYT_BLK blocks, T_LENGTH in the sector count field.
    constexpr std::uint8_t kFromDeviceInBlocksBySectorCount = 0x08 | 0x04 | 0x02;
    std::array<std::uint8_t, 16> cdb{};
    cdb[0] = op::kAtaPassThrough16;
    cdb[1] = kProtocolPioDataIn;
    cdb[2] = kFromDeviceInBlocksBySectorCount;
    cdb[6] = 1;  // sector count, low byte: one 512-byte block
    cdb[14] = command;
    return cdb;
}

}  // namespace cmd

}  // namespace scsi
