// Images as burning programs write them (Nero, Alcohol, DiscJuggler), made
// from discs whose every byte is known: the drive serves each disc as it was
// written, with what the format carries of its layout; a wrong byte in a
// field of the layout is refused with the byte where it stands; and outside
// readers, where installed, read the same tracks and sectors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/harness/process.h"
#include "tests/vdrive/burner_images.h"
#include "tests/vdrive/mixed_disc.h"
#include "tests/vdrive/test_images.h"
#include "vdrive/disc.h"

namespace {

using vdrive::TrackMode;
using vdrive_test::BurnDisc;
using vdrive_test::CdiOptions;
using vdrive_test::MdsOptions;
using vdrive_test::NrgOptions;
using vdrive_test::Stored;

// A subchannel whose every byte is known, unlike any the drive makes up:
// served back, it can only have come from the image.
std::string own_blocks(std::int32_t sectors) {
    return vdrive_test::make_sub_file(sectors);
}

// What of a disc's layout a format carries besides its tracks' places.
enum Carries : unsigned {
    kPlaces = 0,
    kControl = 1,     // pre-emphasis and the like, beyond data or audio
    kIndexes = 2,     // index 2 and on
    kCodes = 4,       // ISRC and catalogue number
    kSubchannel = 8,  // the subchannel as stored
};

struct Served {
    const char* name;
    std::function<BurnDisc()> disc;
    std::function<harness::Files(const BurnDisc&)> write;
    const char* open;
    unsigned carries;
};

void PrintTo(const Served& row, std::ostream* os) {
    *os << row.name;
}

BurnDisc mixed() {
    return vdrive_test::mixed_burn_disc(own_blocks(vdrive_test::Mixed::kSectors));
}

BurnDisc extra() {
    BurnDisc disc = vdrive_test::extra_burn_disc();
    disc.blocks = own_blocks(disc.count());
    return disc;
}

// The mixed disc with the subchannel a drive reads from it, its ISRC and
// catalogue number in Q.
BurnDisc mixed_drive_subchannel() {
    platform::MemoryFiles memory = vdrive_test::in_memory(vdrive_test::mixed_cue());
    vdrive::Disc disc;
    std::string why;
    EXPECT_TRUE(vdrive::open_disc(memory, "disc/disc.cue", disc, why)) << why;
    std::string blocks(static_cast<std::size_t>(disc.image.sectors) * 96, '\0');
    for (std::int32_t lba = 0; lba < disc.image.sectors; ++lba)
        vdrive::read_subchannel_block(disc, lba,
                                      reinterpret_cast<std::uint8_t*>(blocks.data()) + lba * 96);
    return vdrive_test::mixed_burn_disc(blocks);
}

BurnDisc xa() {
    BurnDisc disc = vdrive_test::xa_burn_disc();
    disc.blocks = own_blocks(disc.count());
    return disc;
}

auto nrg(NrgOptions options) {
    return [options](const BurnDisc& disc) { return vdrive_test::nrg_image(disc, options); };
}
auto mds(MdsOptions options) {
    return [options](const BurnDisc& disc) { return vdrive_test::mds_image(disc, options); };
}
auto cdi(CdiOptions options) {
    return [options](const BurnDisc& disc) { return vdrive_test::cdi_image(disc, options); };
}

constexpr unsigned kNrgDao = kControl | kIndexes | kCodes;
constexpr std::uint32_t kCdi2 = 0x80000004, kCdi3 = 0x80000005, kCdi35 = 0x80000006;

class BurnerImage : public testing::TestWithParam<Served> {};

TEST_P(BurnerImage, ServesTheDiscItWasWrittenFrom) {
    const Served& row = GetParam();
    BurnDisc disc = row.disc();
    platform::MemoryFiles memory = vdrive_test::in_memory(row.write(disc));
    vdrive::Disc served;
    std::string why;
    ASSERT_TRUE(vdrive::open_disc(memory, std::string("disc/") + row.open, served, why)) << why;
    const vdrive::Image& image = served.image;

    ASSERT_EQ(image.tracks.size(), disc.tracks.size());
    EXPECT_EQ(image.sectors, disc.count());
    for (std::size_t n = 0; n < disc.tracks.size(); ++n) {
        SCOPED_TRACE("track " + std::to_string(n + 1));
        const vdrive_test::BurnTrack& want = disc.tracks[n];
        const vdrive::Track& got = image.tracks[n];
        EXPECT_EQ(got.number, static_cast<int>(n) + 1);
        EXPECT_EQ(got.session, want.session);
        EXPECT_EQ(got.mode, want.mode);
        EXPECT_EQ(got.start, want.start);
        EXPECT_EQ(got.first, want.first);
        EXPECT_EQ(got.last, want.last);
        std::uint8_t control =
            row.carries & kControl ? want.control : want.control & vdrive::kControlData;
        EXPECT_EQ(int{got.control}, int{control});
        EXPECT_EQ(got.indexes, row.carries & kIndexes ? want.indexes : std::vector<std::int32_t>{});
        EXPECT_EQ(got.isrc, row.carries & kCodes ? want.isrc : "");
    }
    EXPECT_EQ(image.catalog, row.carries & kCodes ? disc.catalog : "");

    std::uint8_t sector[2352];
    std::uint8_t block[96];
    // Every sector of every track; none between two sessions.
    for (const vdrive_test::BurnTrack& track : disc.tracks)
        for (std::int32_t lba = track.start; lba <= track.last; ++lba) {
            ASSERT_TRUE(vdrive::read_raw_sector(served, lba, sector)) << lba;
            std::string want = disc.sectors.substr(static_cast<std::size_t>(lba) * 2352, 2352);
            ASSERT_EQ(vdrive_test::hex(std::string(reinterpret_cast<char*>(sector), 2352)),
                      vdrive_test::hex(want))
                << "LBA " << lba;
            if (row.carries & kSubchannel) {
                ASSERT_TRUE(vdrive::read_subchannel_block(served, lba, block));
                ASSERT_EQ(
                    vdrive_test::hex(std::string(reinterpret_cast<char*>(block), 96)),
                    vdrive_test::hex(disc.blocks.substr(static_cast<std::size_t>(lba) * 96, 96)))
                    << "LBA " << lba;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BurnerImage,
    testing::Values(
        Served{"nrg1_dao_raw", mixed, nrg({1, false, Stored::raw, true}), "disc.nrg", kNrgDao},
        Served{"nrg2_dao_raw", mixed, nrg({2, false, Stored::raw, true}), "disc.nrg", kNrgDao},
        Served{"nrg2_dao_subchannel", mixed, nrg({2, false, Stored::with_subchannel, true}),
               "disc.nrg", kNrgDao | kSubchannel},
        Served{"nrg1_dao_cooked", mixed, nrg({1, false, Stored::cooked, true}), "disc.nrg",
               kNrgDao},
        Served{"nrg2_dao_no_lead_in_pregap", mixed, nrg({2, false, Stored::raw, false}), "disc.nrg",
               kNrgDao},
        Served{"nrg2_tao", mixed, nrg({2, true, Stored::raw, true}), "disc.nrg",
               kControl | kIndexes},
        // The gap before a track at once is not stored: its subchannel is made
        // up, so only the sectors are compared.
        Served{"nrg1_tao_2448", mixed, nrg({1, true, Stored::with_subchannel, true}), "disc.nrg",
               kControl | kIndexes},
        Served{"nrg2_xa_raw", xa, nrg({2, false, Stored::raw, true}), "disc.nrg", kNrgDao},
        Served{"nrg2_xa_mode2_2336", xa, nrg({2, false, Stored::cooked, true}), "disc.nrg",
               kNrgDao},
        Served{"nrg2_xa_subchannel", xa, nrg({2, false, Stored::with_subchannel, true}), "disc.nrg",
               kNrgDao | kSubchannel},
        Served{"mds_raw", mixed, mds({Stored::raw, "*.mdf"}), "disc.mds", kControl},
        Served{"mds_subchannel", mixed, mds({Stored::with_subchannel, "*.mdf"}), "disc.mds",
               kControl | kSubchannel},
        Served{"mds_cooked_named", mixed, mds({Stored::cooked, "disc.mdf"}), "disc.mds", kControl},
        // The ISRC and catalogue number taken from the stored Q.
        Served{"mds_codes_in_the_subchannel", mixed_drive_subchannel,
               mds({Stored::with_subchannel, "*.mdf"}), "disc.mds",
               kControl | kCodes | kSubchannel},
        Served{"mds_xa_subchannel", xa, mds({Stored::with_subchannel, "*.mdf"}), "disc.mds",
               kControl | kSubchannel},
        Served{"mds_xa_mode2_2336", xa, mds({Stored::cooked, "*.mdf"}), "disc.mds", kControl},
        Served{"nrg2_extra", extra, nrg({2, false, Stored::raw, true}), "disc.nrg", kNrgDao},
        Served{"nrg1_extra_cooked", extra, nrg({1, false, Stored::cooked, true}), "disc.nrg",
               kNrgDao},
        Served{"nrg2_extra_subchannel", extra, nrg({2, false, Stored::with_subchannel, true}),
               "disc.nrg", kNrgDao | kSubchannel},
        Served{"mds_extra", extra, mds({Stored::raw, "*.mdf"}), "disc.mds", kControl},
        Served{"mds_extra_subchannel", extra, mds({Stored::with_subchannel, "*.mdf"}), "disc.mds",
               kControl | kSubchannel},
        Served{"cdi35_extra", extra, cdi({kCdi35, Stored::raw}), "disc.cdi", kPlaces},
        Served{"cdi2_extra_cooked", extra, cdi({kCdi2, Stored::cooked}), "disc.cdi", kPlaces},
        Served{"cdi2_raw", mixed, cdi({kCdi2, Stored::raw}), "disc.cdi", kPlaces},
        Served{"cdi3_raw", mixed, cdi({kCdi3, Stored::raw}), "disc.cdi", kPlaces},
        Served{"cdi35_raw", mixed, cdi({kCdi35, Stored::raw}), "disc.cdi", kPlaces},
        Served{"cdi35_cooked", mixed, cdi({kCdi35, Stored::cooked}), "disc.cdi", kPlaces},
        Served{"cdi35_xa_mode2_2336", xa, cdi({kCdi35, Stored::cooked}), "disc.cdi", kPlaces}),
    [](const testing::TestParamInfo<Served>& info) { return info.param.name; });

// CD-Text packs stored in CDTX are served as stored.
TEST(BurnerImages, NrgCdTextServedAsStored) {
    BurnDisc disc = mixed();
    disc.cd_text = vdrive_test::two_cd_text_packs();
    platform::MemoryFiles memory = vdrive_test::in_memory(nrg({2, false, Stored::raw, true})(disc));
    vdrive::Image image;
    std::string why;
    ASSERT_TRUE(vdrive::recognise_image(memory, "disc/disc.nrg", image, why)) << why;
    EXPECT_EQ(std::string(image.cd_text.begin(), image.cd_text.end()), disc.cd_text);
}

// An .mdf that keeps the Q channel alone after each sector: the sectors
// are served, the Q is not (the drive makes the subchannel up), and the
// image says so.
TEST(BurnerImages, MdsWithQAloneServesTheSectors) {
    BurnDisc disc = mixed();
    platform::MemoryFiles memory =
        vdrive_test::in_memory(vdrive_test::mds_image(disc, {Stored::with_q, "*.mdf"}));
    vdrive::Disc served;
    std::string why;
    ASSERT_TRUE(vdrive::open_disc(memory, "disc/disc.mds", served, why)) << why;
    EXPECT_EQ(served.image.notes,
              std::vector<std::string>{"the Q channel stored after each sector of disc.mdf is not "
                                       "served; the drive makes its subchannel up"});
    std::uint8_t sector[2352];
    for (std::int32_t lba : {0, 39, 40, 219, 279}) {
        ASSERT_TRUE(vdrive::read_raw_sector(served, lba, sector));
        EXPECT_TRUE(std::string(reinterpret_cast<char*>(sector), 2352) ==
                    disc.sectors.substr(static_cast<std::size_t>(lba) * 2352, 2352))
            << "LBA " << lba;
    }
}

// One wrong field of a layout: refused, with the byte where it stands and
// what is wrong.
struct Damage {
    const char* name;
    std::function<harness::Files()> write;
    const char* file;  // the file damaged
    // Changes the file's bytes and says what the refusal must say.
    std::function<std::string(std::string&)> damage;
};

void PrintTo(const Damage& row, std::ostream* os) {
    *os << row.name;
}

harness::Files nrg2() {
    return vdrive_test::nrg_image(mixed(), {2, false, Stored::raw, true});
}
harness::Files nrg1() {
    return vdrive_test::nrg_image(mixed(), {1, false, Stored::raw, true});
}
harness::Files nrg2_tao() {
    return vdrive_test::nrg_image(mixed(), {2, true, Stored::raw, true});
}
harness::Files mds_files() {
    return vdrive_test::mds_image(mixed(), {Stored::raw, "*.mdf"});
}
harness::Files cdi_files(std::uint32_t version) {
    return vdrive_test::cdi_image(mixed(), {version, Stored::raw});
}

void put_be32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}
void put_le32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// The byte where chunk `id` starts (the chain is at the end: the last one).
std::size_t chunk_at(const std::string& bytes, const char* id) {
    return bytes.rfind(id);
}
std::string byte(std::size_t at) {
    return " at byte " + std::to_string(at);
}

// The mixed disc's MDS: header 0x58, session block 24, then the blocks of
// A0, A1, A2 and tracks 1 to 3, 80 bytes each.
constexpr std::size_t kMdsTrack1 = 0x58 + 24 + 3 * 80;
constexpr std::size_t kMdsTrack2 = kMdsTrack1 + 80;

// The mixed disc's CDI: where its descriptor starts and its first track header.
std::size_t cdi_descriptor(const std::string&) {
    return vdrive_test::Mixed::kSectors * 2352 + 150 * 2352;
}

// A track header of the mixed disc: 149 bytes in version 2, 158 after.
// Pregap at 62, length at 66, mode at 76, session at 84, track at 88, index
// 1's LBA at 92, pregap and length together at 96 and 125.
constexpr std::size_t kCdiHeader2 = 149;
constexpr std::size_t kCdiHeader3 = 158;

class Refused : public testing::TestWithParam<Damage> {};

TEST_P(Refused, WithTheByteAtFault) {
    const Damage& row = GetParam();
    harness::Files files = row.write();
    std::string said = row.damage(files.at(row.file));
    platform::MemoryFiles memory = vdrive_test::in_memory(files);
    std::string open = files.count("disc.mds") ? "disc.mds" : files.begin()->first;
    vdrive::Image image;
    std::string why;
    vdrive::Refusal refusal{};
    ASSERT_FALSE(vdrive::recognise_image(memory, "disc/" + open, image, why, &refusal));
    EXPECT_EQ(refusal, vdrive::Refusal::content);
    EXPECT_EQ(why, said);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Refused,
    testing::Values(
        Damage{"nrg_footer_offset", nrg2, "disc.nrg",
               [](std::string& b) {
                   std::size_t footer = b.size() - 12;
                   put_be32(b, footer + 8, static_cast<std::uint32_t>(footer + 4));
                   return "has a footer" + byte(footer) + " that puts the first chunk at byte " +
                          std::to_string(footer + 4) + ", not before the footer";
               }},
        Damage{"nrg_chunk_size", nrg2, "disc.nrg",
               [](std::string& b) {
                   std::size_t at = chunk_at(b, "SINF");
                   put_be32(b, at + 4, 0x10000);
                   return "has chunk SINF" + byte(at) +
                          " of 65536 bytes, which runs past the footer" + byte(b.size() - 12);
               }},
        Damage{"nrg_no_end", nrg2, "disc.nrg",
               [](std::string& b) {
                   std::size_t at = chunk_at(b, "END!");
                   b.replace(at, 4, "DONE");
                   return "has no END! chunk before its footer" + byte(b.size() - 12);
               }},
        Damage{"nrg_dao_last_track", nrg2, "disc.nrg",
               [](std::string& b) {
                   std::size_t at = chunk_at(b, "DAOX");
                   b[at + 8 + 21] = 4;
                   return "has chunk DAOX" + byte(at) +
                          ", which gives 4 tracks (1 to 4) in 148 bytes";
               }},
        Damage{"nrg_dao_sector_size", nrg1, "disc.nrg",
               [](std::string& b) {
                   std::size_t at = chunk_at(b, "DAOI");
                   std::size_t track2 = at + 8 + 22 + 30;
                   b[track2 + 12] = 0x08;  // 2352 -> 2048
                   b[track2 + 13] = 0x00;
                   return "has chunk DAOI" + byte(at) +
                          ", which gives track 2 mode 7 with 2048-byte sectors (byte " +
                          std::to_string(track2 + 12) + "), no mode it knows";
               }},
        Damage{"nrg_dao_index1_offset", nrg2, "disc.nrg",
               [](std::string& b) {
                   std::size_t at = chunk_at(b, "DAOX");
                   std::size_t track2 = at + 8 + 22 + 42;
                   b[track2 + 18 + 8 + 7] ^= 0x01;  // index 1 one byte later
                   std::size_t index0 = 190 * 2352, index1 = 340 * 2352 + 1, end = 370 * 2352;
                   return "has chunk DAOX" + byte(at) + ", which stores track 2 from byte " +
                          std::to_string(index0) + " (index 1 at " + std::to_string(index1) +
                          ") to " + std::to_string(end) +
                          ", not whole 2352-byte sectors before the chunks" + byte(430 * 2352);
               }},
        Damage{"nrg_cue_not_bcd", nrg2, "disc.nrg",
               [](std::string& b) {
                   std::size_t at = chunk_at(b, "CUEX") + 8 + 8;  // track 1, index 0
                   b[at + 1] = 0x1A;
                   return "has a cue point" + byte(at) + " whose track or index is not BCD";
               }},
        Damage{
            "nrg_cue_index1", nrg2, "disc.nrg",
            [](std::string& b) {
                std::size_t at = chunk_at(b, "CUEX") + 8 + 4 * 8;  // track 2, index 1
                put_be32(b, at + 4, 191);
                return "has a cue point" + byte(at) +
                       " that puts index 1 of track 2 at LBA 191, where its sectors put it at 190";
            }},
        Damage{"nrg_cue_index2", nrg2, "disc.nrg",
               [](std::string& b) {
                   std::size_t at = chunk_at(b, "CUEX") + 8 + 5 * 8;  // track 2, index 2
                   put_be32(b, at + 4, 230);
                   return "has a cue point" + byte(at) +
                          " that puts index 2 of track 2 at LBA 230, outside the track or out of "
                          "order";
               }},
        Damage{"nrg_cue_lead_out", nrg2, "disc.nrg",
               [](std::string& b) {
                   std::size_t cue = chunk_at(b, "CUEX");
                   std::size_t at = cue + 8 + 8 * 8;
                   put_be32(b, at + 4, 279);
                   return "has a cue point" + byte(at) + " in chunk CUEX" + byte(cue) +
                          " that puts the lead-out of session 1 at LBA 279, where its tracks end "
                          "at 280";
               }},
        Damage{"nrg_cue_calls_audio_data", nrg2, "disc.nrg",
               [](std::string& b) {
                   std::size_t at = chunk_at(b, "CUEX") + 8 + 7 * 8;  // track 3, index 1
                   b[at] = 0x41;
                   return "has a cue point" + byte(at) +
                          " that calls track 3 data, where it stores audio";
               }},
        Damage{"nrg_sessions_count", nrg2, "disc.nrg",
               [](std::string& b) {
                   std::size_t at = chunk_at(b, "SINF");
                   put_be32(b, at + 8, 2);
                   return "has chunk SINF" + byte(at) +
                          ", which counts 2 tracks in session 1, where 3 are stored";
               }},
        Damage{"nrg_two_sessions", nrg2, "disc.nrg",
               [](std::string& b) {
                   b.replace(chunk_at(b, "MTYP"), 4, "SINF");
                   return std::string(
                       "has 2 SINF chunks, one a session, but 1 DAOX chunks, one a session");
               }},
        Damage{"nrg_tao_mode", nrg2_tao, "disc.nrg",
               [](std::string& b) {
                   std::size_t at = chunk_at(b, "ETN2");
                   std::size_t track3 = at + 8 + 2 * 32;
                   b[track3 + 16 + 3] = 0x42;
                   return "has chunk ETN2" + byte(at) + ", which gives track 3 mode 66 (byte " +
                          std::to_string(track3) + "), no mode it knows";
               }},
        Damage{"nrg_tao_overlap", nrg2_tao, "disc.nrg",
               [](std::string& b) {
                   std::size_t at = chunk_at(b, "ETN2");
                   put_be32(b, at + 8 + 32 + 20, 30);  // track 2 at LBA 30
                   return "has chunk ETN2" + byte(at) +
                          ", which puts track 2 at LBA 30, inside the track before it";
               }},
        Damage{"mds_version_2", mds_files, "disc.mds",
               [](std::string& b) {
                   b[16] = 2;
                   b[17] = 0;
                   return std::string(
                       "is an MDS file of version 2.0, whose layout is not public (version 1 "
                       "only); convert it to version 1 or a cue sheet");
               }},
        Damage{"mds_signature", mds_files, "disc.mds",
               [](std::string& b) {
                   b[0] = 'm';
                   return std::string(
                       "is no MDS file: it does not start with \"MEDIA DESCRIPTOR\" and a header "
                       "of 88 bytes");
               }},
        Damage{"mds_dvd", mds_files, "disc.mds",
               [](std::string& b) {
                   b[0x12] = 0x10;
                   return std::string("describes a DVD (medium 16), not a CD");
               }},
        Damage{"mds_sessions", mds_files, "disc.mds",
               [](std::string& b) {
                   b[0x14] = 0;
                   return std::string("describes 0 sessions (1 to 99)");
               }},
        Damage{"mds_session_offset", mds_files, "disc.mds",
               [](std::string& b) {
                   put_le32(b, 0x50, static_cast<std::uint32_t>(b.size()));
                   return "has a header that puts session block 1" + byte(b.size()) +
                          ", outside the file";
               }},
        Damage{"mds_block_count", mds_files, "disc.mds",
               [](std::string& b) {
                   b[0x58 + 0x0A] = 100;
                   return "has a session block" + byte(0x58) + " that gives 100 track blocks" +
                          byte(0x58 + 24) + ", which the file does not hold";
               }},
        Damage{"mds_subchannel_mode", mds_files, "disc.mds",
               [](std::string& b) {
                   b[kMdsTrack2 + 1] = 0x03;
                   return "has a track block" + byte(kMdsTrack2) +
                          " with subchannel mode 3 (0 none, 8 raw P-W after each sector)";
               }},
        Damage{"mds_sector_size", mds_files, "disc.mds",
               [](std::string& b) {
                   b[kMdsTrack2 + 0x10] = 0x00;  // 2352 -> 2304
                   return "has a track block" + byte(kMdsTrack2) +
                          " whose mode 169 and 2304-byte sectors are no known way to store a "
                          "sector";
               }},
        Damage{"mds_msf_and_lba", mds_files, "disc.mds",
               [](std::string& b) {
                   b[kMdsTrack2 + 0x0B] = 41;
                   return "has a track block" + byte(kMdsTrack2) +
                          " whose M:S:F and LBA of index 1 differ";
               }},
        Damage{"mds_pregap", mds_files, "disc.mds",
               [](std::string& b) {
                   std::size_t extra = le32(b, kMdsTrack2 + 0x0C);
                   put_le32(b, extra, 140);
                   return "has a track block" + byte(kMdsTrack2) +
                          " that puts track 2 at LBA 50 after a pregap of 140, where LBA 40 is "
                          "next";
               }},
        Damage{"mds_extra_offset", mds_files, "disc.mds",
               [](std::string& b) {
                   put_le32(b, kMdsTrack1 + 0x0C, 0xFFFFFF00);
                   return "has a track block" + byte(kMdsTrack1) +
                          " whose extra block is outside the file";
               }},
        Damage{"mds_name_block", mds_files, "disc.mds",
               [](std::string& b) {
                   std::size_t block = le32(b, kMdsTrack1 + 0x34);
                   put_le32(b, block, static_cast<std::uint32_t>(b.size()));
                   return "has a file name block" + byte(block) + " that points outside the file";
               }},
        Damage{"mds_data_too_short", mds_files, "disc.mdf",
               [](std::string& b) {
                   b.resize(b.size() - 1);
                   return "has a track block" + byte(kMdsTrack2 + 80) +
                          " that stores track 3 from byte " + std::to_string(220 * 2352) +
                          " of \"disc.mdf\" in 60 sectors of 2352 bytes, past its end (" +
                          std::to_string(b.size()) + " bytes)";
               }},
        // An offset near 2^63, which added to the track's length would overflow
        // (found by fuzz_burner_images).
        Damage{"mds_offset_far_out", mds_files, "disc.mds",
               [](std::string& b) {
                   put_le32(b, kMdsTrack1 + 0x28, 0xFFFFFF00);
                   put_le32(b, kMdsTrack1 + 0x2C, 0x7FFFFFFF);
                   return "has a track block" + byte(kMdsTrack1) +
                          " that stores track 1 from byte 9223372036854775552 of \"disc.mdf\" in "
                          "40 sectors of 2352 bytes, past its end (" +
                          std::to_string(280 * 2352) + " bytes)";
               }},
        Damage{"mds_lead_out", mds_files, "disc.mds",
               [](std::string& b) {
                   b[0x58 + 24 + 2 * 80 + 0x0B] = 54;
                   return std::string(
                       "puts the lead-out (point A2) of session 1 at LBA 279, where its tracks end "
                       "at 280");
               }},
        Damage{"cdi_version", [] { return cdi_files(kCdi35); }, "disc.cdi",
               [](std::string& b) {
                   std::size_t at = b.size() - 8;
                   put_le32(b, at, 0x80000003);
                   // No longer a DiscJuggler image by its end: claimed by its name.
                   return "has version 2147483651" + byte(at) +
                          " (DiscJuggler images are of 0x80000004, 0x80000005 or 0x80000006)";
               }},
        Damage{"cdi_descriptor_offset", [] { return cdi_files(kCdi3); }, "disc.cdi",
               [](std::string& b) {
                   put_le32(b, b.size() - 4, static_cast<std::uint32_t>(b.size()));
                   return "puts its descriptor" + byte(b.size()) + " (from the word" +
                          byte(b.size() - 4) + "), where none can stand";
               }},
        Damage{"cdi_sessions", [] { return cdi_files(kCdi35); }, "disc.cdi",
               [](std::string& b) {
                   b[cdi_descriptor(b)] = 2;
                   // After the first session's tracks and its 13 bytes of end, the
                   // count that ends the sessions.
                   std::size_t next = cdi_descriptor(b) + 4 + 3 * kCdiHeader3 + 13;
                   return "has a session" + byte(next) + " of 0 tracks, where 1 to 96 can follow";
               }},
        Damage{"cdi_track_mark", [] { return cdi_files(kCdi2); }, "disc.cdi",
               [](std::string& b) {
                   std::size_t header = cdi_descriptor(b) + 4;
                   b[header + 4 + 6] = 0;
                   return "has no track mark" + byte(header + 4) + " in the track header" +
                          byte(header);
               }},
        Damage{"cdi_mode", [] { return cdi_files(kCdi35); }, "disc.cdi",
               [](std::string& b) {
                   std::size_t header = cdi_descriptor(b) + 4;
                   b[header + 76] = 3;  // mode
                   return "has a track header" + byte(header) +
                          " of mode 3 and sector size 2, which is no known way to store a sector";
               }},
        Damage{"cdi_total_length", [] { return cdi_files(kCdi35); }, "disc.cdi",
               [](std::string& b) {
                   std::size_t header = cdi_descriptor(b) + 4;
                   b[header + 96] = static_cast<char>(191);  // pregap and length together
                   return "has a track header" + byte(header) +
                          " that gives track 0 of session 0 a pregap of 150 and 40 sectors in "
                          "191, where track 0 of session 0 was next";
               }},
        Damage{"cdi_track_order", [] { return cdi_files(kCdi3); }, "disc.cdi",
               [](std::string& b) {
                   std::size_t header = cdi_descriptor(b) + 4;
                   b[header + 88] = 1;  // track number
                   return "has a track header" + byte(header) +
                          " that gives track 1 of session 0 a pregap of 150 and 40 sectors in "
                          "190, where track 0 of session 0 was next";
               }},
        Damage{"cdi_index1", [] { return cdi_files(kCdi3); }, "disc.cdi",
               [](std::string& b) {
                   std::size_t header = cdi_descriptor(b) + 4;
                   std::size_t second = header + kCdiHeader3;
                   b[second + 92] = static_cast<char>(191);  // index 1's LBA
                   return "has a track header" + byte(second) +
                          " that puts track 2 at LBA 191 after a pregap of 150, where LBA 40 is "
                          "next";
               }},
        Damage{"cdi_into_descriptor", [] { return cdi_files(kCdi2); }, "disc.cdi",
               [](std::string& b) {
                   std::size_t header = cdi_descriptor(b) + 4;
                   std::size_t third = header + 2 * kCdiHeader2;
                   b[third + 66] = 61;  // length, and twice pregap and length together
                   b[third + 96] = 61;
                   b[third + 125] = 61;
                   return "has a track header" + byte(third) +
                          " whose 61 sectors of 2352 bytes from byte " +
                          std::to_string(370 * 2352) + " run into the descriptor" +
                          byte(cdi_descriptor(b));
               }}),
    [](const testing::TestParamInfo<Damage>& info) { return info.param.name; });

}  // namespace
