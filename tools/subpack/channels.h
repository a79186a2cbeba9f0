// The eight subchannels P to W of one 96-byte subchannel block. Every byte of
// the block carries one bit of each channel, bit 7 for P down to bit 0 for W;
// each channel's 96 bits, taken in block order, make its 12 bytes, most
// significant bit first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace subpack {

constexpr std::size_t kBlockSize = 96;
constexpr std::size_t kChannelCount = 8;
constexpr std::size_t kChannelSize = kBlockSize / kChannelCount;

using ChannelTable = std::array<std::array<std::uint8_t, kChannelSize>, kChannelCount>;

ChannelTable deinterleave(const std::uint8_t* block);

}  // namespace subpack
