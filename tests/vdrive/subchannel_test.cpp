#include "vdrive/subchannel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/harness/process.h"
#include "tests/vdrive/test_images.h"

namespace {

using vdrive_test::channel_of;

// Track 1 of a one-track data disc, from LBA 0 to the last address.
const vdrive::Track kDataTrack{.number = 1, .first = 0, .last = vdrive::kMostSectors - 1};

std::string made_block(std::int32_t lba) {
    vdrive::Image image;
    image.tracks = {kDataTrack};
    image.sectors = vdrive::kMostSectors;
    std::uint8_t block[cd::kSubchannelBlockSize];
    vdrive::make_block(image, lba, block);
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
        vdrive::make_q(kDataTrack, row.lba, q);
        EXPECT_EQ(std::memcmp(q, row.q, 10), 0) << "LBA " << row.lba;
    }
}

TEST(Subchannel, QCountsDownThroughAPregap) {
    // Track 2, audio, index 1 at 00:04:00 (LBA 150) after a two-second pregap.
    const vdrive::Track audio{.number = 2,
                              .mode = vdrive::TrackMode::audio,
                              .control = 0x0,
                              .start = 0,
                              .first = 150,
                              .last = 999};
    struct Row {
        std::int32_t lba;
        const char* q;
    };
    for (const Row& row : {Row{0, "\x01\x02\x00\x00\x02\x00\x00\x00\x02\x00"},
                           Row{149, "\x01\x02\x00\x00\x00\x01\x00\x00\x03\x74"},
                           Row{150, "\x01\x02\x01\x00\x00\x00\x00\x00\x04\x00"}}) {
        std::uint8_t q[12];
        vdrive::make_q(audio, row.lba, q);
        EXPECT_EQ(std::memcmp(q, row.q, 10), 0) << "LBA " << row.lba;
    }
}

// The codes a Q carries read back from it: an ISRC from mode 3, a
// catalogue number from mode 2; a Q of another mode, with a wrong CRC or a
// code no ISRC has gives nothing.
TEST(Subchannel, CodesReadBackFromQ) {
    std::uint8_t isrc_q[cd::kChannelSize];
    std::uint8_t catalog_q[cd::kChannelSize];
    std::uint8_t position_q[cd::kChannelSize];
    vdrive::make_isrc_q("USABC0012345", 0, 275, isrc_q);
    vdrive::make_catalog_q("0123456789012", 0, 125, catalog_q);
    vdrive::make_q(kDataTrack, 25, position_q);
    std::uint8_t bad_crc[cd::kChannelSize];
    std::memcpy(bad_crc, isrc_q, sizeof bad_crc);
    bad_crc[11] ^= 1;
    // "U" as code 0x3F, which stands for no character: the CRC made again.
    std::uint8_t bad_char[cd::kChannelSize];
    std::memcpy(bad_char, isrc_q, sizeof bad_char);
    bad_char[1] |= 0xFC;
    cd::seal_q(bad_char);
    struct Row {
        const char* name;
        const std::uint8_t* q;
        const char* isrc;     // nullptr: none
        const char* catalog;  // nullptr: none
    };
    for (const Row& row : {
             Row{"isrc", isrc_q, "USABC0012345", nullptr},
             Row{"catalog", catalog_q, nullptr, "0123456789012"},
             Row{"position", position_q, nullptr, nullptr},
             Row{"wrong_crc", bad_crc, nullptr, nullptr},
             Row{"no_such_character", bad_char, nullptr, nullptr},
         }) {
        SCOPED_TRACE(row.name);
        std::string isrc = "-", catalog = "-";
        EXPECT_EQ(vdrive::isrc_of_q(row.q, isrc), row.isrc != nullptr);
        EXPECT_EQ(isrc, row.isrc ? row.isrc : "-");
        EXPECT_EQ(vdrive::catalog_of_q(row.q, catalog), row.catalog != nullptr);
        EXPECT_EQ(catalog, row.catalog ? row.catalog : "-");
    }
}

}  // namespace
