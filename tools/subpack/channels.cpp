#include "tools/subpack/channels.h"

namespace subpack {

namespace {

// Eight block bytes are an 8x8 bit matrix, a row per byte; the channel bytes
// they give are its columns. With the rows packed first byte highest and
// each row's bit 7 leftmost, three exchange steps transpose it in place.
std::uint64_t transpose(std::uint64_t x) {
    std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

}  // namespace

ChannelTable deinterleave(const std::uint8_t* block) {
    ChannelTable channels{};
    for (std::size_t j = 0; j < kChannelSize; ++j) {
        std::uint64_t rows = 0;
        for (std::size_t i = 0; i < 8; ++i) rows = rows << 8 | block[8 * j + i];
        std::uint64_t columns = transpose(rows);
        for (std::size_t k = 0; k < kChannelCount; ++k) {
            channels[k][j] = static_cast<std::uint8_t>(columns >> (56 - 8 * k));
        }
    }
    return channels;
}

}  // namespace subpack
