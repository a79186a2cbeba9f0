// The CD vocabulary: the Q channel's CRC, the interleaving of the eight
// subchannels, BCD.
#include "cd/subchannel.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "cd/bcd.h"

namespace {

TEST(Subchannel, CrcIsStoredInvertedHighByteFirst) {
    // Q of 00:02:00 on a data track, as read from pressed discs.
    std::uint8_t q[12] = {0x41, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00};
    cd::seal_q(q);
    std::uint16_t crc = cd::q_crc(q, 10);
    EXPECT_EQ(q[10], crc >> 8);
    EXPECT_EQ(q[11], crc & 0xFF);
    EXPECT_EQ(q[10], 0x28);
    EXPECT_EQ(q[11], 0x32);
    // Run over the ten bytes and the stored CRC, the register ends at the CRC
    // of FF FF whatever the data: the check a reader makes.
    EXPECT_EQ(cd::q_crc(q, 12), static_cast<std::uint16_t>(~0x1D0F));
}

TEST(Subchannel, InterleavePutsChannelKInBitSevenMinusK) {
    struct Row {
        const char* name;
        int channel;
        std::size_t byte;
        std::uint8_t value;
        std::size_t out_byte;
        std::uint8_t out_value;
    };
    for (const Row& row :
         {Row{"P first bit", 0, 0, 0x80, 0, 0x80}, Row{"W first bit", 7, 0, 0x80, 0, 0x01},
          Row{"Q last bit", 1, 11, 0x01, 95, 0x40}, Row{"R ninth bit", 2, 1, 0x80, 8, 0x20}}) {
        cd::ChannelTable channels{};
        channels[row.channel][row.byte] = row.value;
        std::uint8_t block[96];
        cd::interleave(channels, block);
        for (std::size_t i = 0; i < 96; ++i)
            EXPECT_EQ(block[i], i == row.out_byte ? row.out_value : 0) << row.name << " byte " << i;
        EXPECT_EQ(cd::deinterleave(block), channels) << row.name << ": the way back";
    }
}

TEST(Bcd, BothWays) {
    EXPECT_EQ(cd::to_bcd(0), 0x00);
    EXPECT_EQ(cd::to_bcd(9), 0x09);
    EXPECT_EQ(cd::to_bcd(10), 0x10);
    EXPECT_EQ(cd::to_bcd(59), 0x59);
    EXPECT_EQ(cd::to_bcd(99), 0x99);
    EXPECT_EQ(cd::from_bcd(0x59), 59);
    EXPECT_EQ(cd::from_bcd(0x99), 99);
}

}  // namespace
