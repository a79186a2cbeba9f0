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

}  // namespace
