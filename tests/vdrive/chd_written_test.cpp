// A CHD written in the test, uncompressed, read through the drive's disc
// layer: what every build reads, the Windows one (which has no codec
// libraries) included, with no chdman to make the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_files.h"
#include "tests/vdrive/chd_sectors.h"
#include "tests/vdrive/test_images.h"
#include "vdrive/disc.h"

namespace {

using vdrive_test::chd_audio_sector;
using vdrive_test::chd_mode1_sector;

constexpr std::size_t kRaw = 2352;
constexpr std::size_t kSub = 96;
constexpr std::size_t kHunkBytes = 8 * (kRaw + kSub);

void put_be(std::string& bytes, std::size_t at, std::uint64_t value, int length) {
    for (int i = length - 1; i >= 0; --i, value >>= 8)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value);
}

// A CHD written here, uncompressed (so it reads in every build, the Windows
// one included, and without chdman): `frames` (2448 bytes each) in hunks of
// eight frames, each hunk stored where the plain map says, and the metadata
// entries `tracks` in a chain.
std::string uncompressed_chd(const std::string& frames, const std::vector<std::string>& tracks) {
    std::string file(124, '\0');
    file.replace(0, 8, "MComprHD");
    put_be(file, 8, 124, 4);
    put_be(file, 12, 5, 4);
    put_be(file, 32, frames.size(), 8);
    put_be(file, 56, kHunkBytes, 4);
    put_be(file, 60, kRaw + kSub, 4);
    std::size_t hunks = (frames.size() + kHunkBytes - 1) / kHunkBytes;
    put_be(file, 40, file.size(), 8);
    file += std::string(hunks * 4, '\0');
    put_be(file, 48, file.size(), 8);
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        std::string entry(16, '\0');
        entry.replace(0, 4, "CHT2");
        put_be(entry, 5, tracks[t].size() + 1, 3);
        std::size_t next = file.size() + 16 + tracks[t].size() + 1;
        if (t + 1 < tracks.size()) put_be(entry, 8, next, 8);
        file += entry + tracks[t] + '\0';
    }
    std::size_t first = file.size() / kHunkBytes + 1;
    file.resize(first * kHunkBytes, '\0');
    for (std::size_t n = 0; n < hunks; ++n) {
        put_be(file, 124 + n * 4, first + n, 4);
        std::string hunk = frames.substr(n * kHunkBytes, kHunkBytes);
        file += hunk + std::string(kHunkBytes - hunk.size(), '\0');
    }
    return file;
}

// The audio-first disc as chdman lays it out: 30 audio frames (big-endian)
// and 2 of padding, then 41 Mode 1 frames after a pregap the CHD does not
// store; each frame with its subchannel from make_sub_file.
TEST(ChdWrittenHere, UncompressedServesTheSourceDisc) {
    std::string blocks = vdrive_test::make_sub_file(73);
    std::string frames;
    for (std::int32_t f = 0; f < 73; ++f) {
        std::string sector = f < 30   ? chd_audio_sector(f)
                             : f < 32 ? std::string(kRaw, '\0')
                                      : chd_mode1_sector(f - 32 + 180);
        if (f < 30)
            for (std::size_t i = 0; i + 1 < kRaw; i += 2) std::swap(sector[i], sector[i + 1]);
        frames += sector + blocks.substr(static_cast<std::size_t>(f) * kSub, kSub);
    }
    std::string chd = uncompressed_chd(
        frames, {"TRACK:1 TYPE:AUDIO SUBTYPE:RW_RAW FRAMES:30 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE "
                 "POSTGAP:0",
                 "TRACK:2 TYPE:MODE1_RAW SUBTYPE:RW_RAW FRAMES:41 PREGAP:150 PGTYPE:MODE1 "
                 "PGSUB:NONE POSTGAP:0"});
    platform::MemoryFiles files;
    files.put("disc/disc.chd", chd);
    vdrive::Disc disc;
    std::string why;
    ASSERT_TRUE(vdrive::open_disc(files, "disc/disc.chd", disc, why)) << why;
    ASSERT_EQ(disc.image.sectors, 30 + 150 + 41);
    ASSERT_EQ(disc.image.tracks.size(), 2u);
    EXPECT_EQ(disc.image.tracks[1].start, 30);
    EXPECT_EQ(disc.image.tracks[1].first, 180);
    std::string sector(kRaw, '\0'), block(kSub, '\0');
    for (std::int32_t lba = 0; lba < disc.image.sectors; ++lba) {
        ASSERT_TRUE(
            vdrive::read_raw_sector(disc, lba, reinterpret_cast<std::uint8_t*>(sector.data())));
        ASSERT_TRUE(vdrive::read_subchannel_block(disc, lba,
                                                  reinterpret_cast<std::uint8_t*>(block.data())));
        bool gap = lba >= 30 && lba < 180;
        std::int32_t frame = lba < 30 ? lba : lba - 180 + 32;
        std::string want = lba < 30 ? chd_audio_sector(lba) : chd_mode1_sector(lba);
        if (gap) {
            vdrive::SectorType type;
            ASSERT_TRUE(vdrive::read_sector(disc, lba,
                                            reinterpret_cast<std::uint8_t*>(sector.data()), type));
            EXPECT_EQ(type, vdrive::SectorType::mode1) << "LBA " << lba;
            continue;
        }
        EXPECT_TRUE(sector == want) << "LBA " << lba;
        EXPECT_TRUE(block == blocks.substr(static_cast<std::size_t>(frame) * kSub, kSub))
            << "LBA " << lba;
    }
}

}  // namespace
