#include "vdrive/subchannel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/harness/process.h"
#include "tests/vdrive/test_images.h"

namespace {

using vdrive_test::channel_of;

std::string made_block(std::int32_t lba) {
    std::uint8_t block[vdrive::kSubchannelBlockSize];
    vdrive::make_block(lba, block);
    return std::string(reinterpret_cast<char*>(block), sizeof block);
}

// The subchannel that came with a real image: its Q must be what the drive
// makes up for the same sectors, times and CRC included.
TEST(Subchannel, MadeUpQMatchesARealDisc) {
    std::string fixtures = harness::fixtures_dir();
    if (fixtures.empty()) GTEST_SKIP() << "no fixtures folder beside the project";
    std::string sub = harness::read_file(fixtures + "/basic_image.sub");
    ASSERT_EQ(sub.size(), 316u * 96);
    for (std::int32_t lba = 0; lba < 316; ++lba) {
        std::string real = sub.substr(static_cast<std::size_t>(lba) * 96, 96);
        ASSERT_EQ(channel_of(made_block(lba), 1), channel_of(real, 1)) << "LBA " << lba;
    }
}

TEST(Subchannel, MadeUpBlockHasOnlyQ) {
    for (std::int32_t lba : {0, 149, 449849}) {
        std::string block = made_block(lba);
        for (int k = 0; k < 8; ++k) {
            if (k == 1) continue;
            EXPECT_EQ(channel_of(block, k), std::string(12, '\0')) << lba << " " << k;
        }
    }
}

TEST(Subchannel, QTimesAreBcd) {
    struct Row {
        std::int32_t lba;
        const char* q;  // the ten bytes before the CRC
    };
    for (const Row& row : {Row{0, "\x41\x01\x01\x00\x00\x00\x00\x00\x02\x00"},
                           Row{74, "\x41\x01\x01\x00\x00\x74\x00\x00\x02\x74"},
                           Row{4349, "\x41\x01\x01\x00\x57\x74\x00\x00\x59\x74"},
                           Row{449849, "\x41\x01\x01\x99\x57\x74\x00\x99\x59\x74"}}) {
        std::uint8_t q[12];
        vdrive::make_q(row.lba, q);
        EXPECT_EQ(std::memcmp(q, row.q, 10), 0) << "LBA " << row.lba;
    }
}

TEST(Subchannel, CrcIsStoredInvertedHighByteFirst) {
    // Q of 00:02:00 on a data track, as read from pressed discs.
    std::uint8_t q[12];
    vdrive::make_q(0, q);
    std::uint16_t crc = vdrive::q_crc(q, 10);
    EXPECT_EQ(q[10], crc >> 8);
    EXPECT_EQ(q[11], crc & 0xFF);
    EXPECT_EQ(q[10], 0x28);
    EXPECT_EQ(q[11], 0x32);
    // Run over the ten bytes and the stored CRC, the register ends at the CRC
    // of FF FF whatever the data: the check a reader makes.
    EXPECT_EQ(vdrive::q_crc(q, 12), static_cast<std::uint16_t>(~0x1D0F));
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
        std::uint8_t channels[8][12] = {};
        channels[row.channel][row.byte] = row.value;
        std::uint8_t block[96];
        vdrive::interleave(channels, block);
        for (std::size_t i = 0; i < 96; ++i)
            EXPECT_EQ(block[i], i == row.out_byte ? row.out_value : 0) << row.name << " byte " << i;
    }
}

TEST(Subchannel, Bcd) {
    EXPECT_EQ(vdrive::to_bcd(0), 0x00);
    EXPECT_EQ(vdrive::to_bcd(9), 0x09);
    EXPECT_EQ(vdrive::to_bcd(10), 0x10);
    EXPECT_EQ(vdrive::to_bcd(59), 0x59);
    EXPECT_EQ(vdrive::to_bcd(99), 0x99);
}

}  // namespace
