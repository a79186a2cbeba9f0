// The 96-byte raw P-W subchannel block of a sector, made up when the image
// comes without one, the way a pressed single-track data disc carries it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdrive {

inline constexpr std::size_t kSubchannelBlockSize = 96;
inline constexpr std::size_t kChannelSize = 12;  // one channel's share of a block

// Two decimal digits in one byte, as the Q channel and sector headers write
// numbers; `value` must be 0 to 99.
std::uint8_t to_bcd(std::int32_t value);

// Minute, second and frame of `frames` (counted from 00:00:00) in BCD, three
// bytes at `out`; the minute must stay below 100.
void put_bcd_msf(std::int32_t frames, std::uint8_t* out);

// The Q channel's CRC over its first ten bytes: polynomial x^16+x^12+x^5+1,
// start 0, stored inverted, high byte first.
std::uint16_t q_crc(const std::uint8_t* q, std::size_t length);

// Q in mode 1 for `lba` on track 1, index 1, of a data track starting at LBA
// 0: control 4, ADR 1, relative time from LBA 0, absolute time LBA + 150.
void make_q(std::int32_t lba, std::uint8_t q[kChannelSize]);

// Spreads eight 12-byte channels (P first) over a block: bit 7 - k of byte i
// is bit 7 - i % 8 of byte i / 8 of channel k.
void interleave(const std::uint8_t channels[8][kChannelSize],
                std::uint8_t block[kSubchannelBlockSize]);

// The whole block for `lba` as a drive reads it from such a disc: P clear,
// Q from make_q, R to W zero.
void make_block(std::int32_t lba, std::uint8_t block[kSubchannelBlockSize]);

}  // namespace vdrive
