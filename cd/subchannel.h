// The 96-byte raw subchannel block of a sector: every byte carries one bit of
// each of the eight subchannels P to W, bit 7 for P down to bit 0 for W; each
// channel's 96 bits, taken in block order, make its 12 bytes, most
// significant bit first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cd {

inline constexpr std::size_t kSubchannelBlockSize = 96;
inline constexpr std::size_t kChannelCount = 8;
inline constexpr std::size_t kChannelSize = kSubchannelBlockSize / kChannelCount;
inline constexpr std::size_t kP = 0;
inline constexpr std::size_t kQ = 1;

using Channel = std::array<std::uint8_t, kChannelSize>;
using ChannelTable = std::array<Channel, kChannelCount>;

// Spreads eight channels (P first) over a block.
void interleave(const ChannelTable& channels, std::uint8_t block[kSubchannelBlockSize]);
// Takes a block apart into its eight channels.
ChannelTable deinterleave(const std::uint8_t* block);

// The Q channel's CRC over its first ten bytes: polynomial x^16+x^12+x^5+1,
// start 0, stored inverted, high byte first.
std::uint16_t q_crc(const std::uint8_t* q, std::size_t length);

// Sets bytes 10 and 11 of a Q channel to the CRC of its first ten.
void seal_q(std::uint8_t* q);

}  // namespace cd
