// Subchannel blocks: de-interleaving and interleaving are each other's
// inverse both ways, and the Q CRC matches a bitwise reference of
// x^16+x^12+x^5+1 (start 0, stored inverted, high byte first), which seal_q
// writes and which then holds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cd/subchannel.h"
#include "fuzz/fuzz_check.h"

namespace {

std::uint16_t reference_crc(const std::uint8_t* q, std::size_t length) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < length * 8; ++i) {
        bool bit = (q[i / 8] >> (7 - i % 8)) & 1;
        bool top = (crc >> 15) & 1;
        crc = (crc << 1) & 0xFFFF;
        if (bit != top) crc ^= 0x1021;
    }
    return static_cast<std::uint16_t>(~crc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < cd::kSubchannelBlockSize) return 0;
    std::uint8_t block[cd::kSubchannelBlockSize];
    std::memcpy(block, data, sizeof block);

    cd::ChannelTable channels = cd::deinterleave(block);
    std::uint8_t again[cd::kSubchannelBlockSize];
    cd::interleave(channels, again);
    FUZZ_CHECK(std::memcmp(block, again, sizeof block) == 0);

    // The same bytes read as eight channels go through a block and back.
    cd::ChannelTable table{};
    for (std::size_t c = 0; c < cd::kChannelCount; ++c)
        std::memcpy(table[c].data(), data + c * cd::kChannelSize, cd::kChannelSize);
    cd::interleave(table, again);
    FUZZ_CHECK(cd::deinterleave(again) == table);
    // Bit 7 of each block byte is P: P's first byte is the top bits of bytes 0..7.
    for (std::size_t bit = 0; bit < 8; ++bit)
        FUZZ_CHECK(((again[bit] >> 7) & 1) == ((table[cd::kP][0] >> (7 - bit)) & 1));

    std::size_t length = data[0] % 13;
    FUZZ_CHECK(cd::q_crc(block, length) == reference_crc(block, length));
    std::uint8_t q[cd::kChannelSize];
    std::memcpy(q, channels[cd::kQ].data(), sizeof q);
    cd::seal_q(q);
    std::uint16_t crc = reference_crc(q, 10);
    FUZZ_CHECK(q[10] == (crc >> 8) && q[11] == (crc & 0xFF));
    FUZZ_CHECK(std::memcmp(q, channels[cd::kQ].data(), 10) == 0);
    return 0;
}
