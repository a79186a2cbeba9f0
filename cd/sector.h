// The CD sector as a drive reads it: 2352 bytes of sync, header, data and
// error fields (Mode 1 shown; other modes share the sync and header), and the
// sizes and limits every layer counts in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cd {

inline constexpr std::size_t kSectorSize = 2352;
inline constexpr std::size_t kSyncSize = 12;
inline constexpr std::size_t kHeaderOffset = 12;  // minute, second, frame (BCD), mode
inline constexpr std::size_t kHeaderSize = 4;
inline constexpr std::size_t kModeOffset = 15;
inline constexpr std::size_t kUserDataOffset = 16;
inline constexpr std::size_t kUserDataSize = 2048;
inline constexpr std::size_t kEdcOffset = 2064;
inline constexpr std::size_t kIntermediateOffset = 2068;
inline constexpr std::size_t kIntermediateSize = 8;
inline constexpr std::size_t kPParityOffset = 2076;
inline constexpr std::size_t kQParityOffset = 2248;

// A cooked sector: the user data alone, as ISO images and READ(10) give it.
inline constexpr std::size_t kCookedSectorSize = kUserDataSize;

inline constexpr std::uint8_t kModeOne = 0x01;

// The sync pattern that opens every data sector.
inline constexpr std::uint8_t kSyncPattern[kSyncSize] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Whether `sector` opens with the sync pattern.
inline bool has_sync(const std::uint8_t* sector) {
    return std::memcmp(sector, kSyncPattern, kSyncSize) == 0;
}

// 99:59:74 is the last address a sector header or the Q channel can write.
inline constexpr std::int32_t kMostSectors = 449850;

}  // namespace cd
