// The image drive end to end: the built programs, run as processes, reading
// disc images through it exactly as they read a drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "ecc/mode1.h"
#include "tests/harness/case_table.h"
#include "tests/harness/process.h"
#include "tests/vdrive/burner_images.h"
#include "tests/vdrive/mixed_disc.h"
#include "tests/vdrive/test_images.h"
#include "vdrive/drive.h"

namespace {

namespace fs = std::filesystem;
using vdrive_test::channel_of;

constexpr std::size_t kRaw = 2352;
constexpr std::size_t kSub = 96;
constexpr int kDumped = 150;

std::string bcd_msf(int frames) {
    auto bcd = [](int v) { return static_cast<char>(v / 10 * 16 + v % 10); };
    return {bcd(frames / 4500), bcd(frames / 75 % 60), bcd(frames % 75)};
}

// The Red Book's CRC of Q, worked out bit by bit here: x^16+x^12+x^5+1.
unsigned crc16(const std::string& bytes) {
    unsigned crc = 0;
    for (unsigned char byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            bool top = ((crc >> 15) ^ (byte >> bit)) & 1;
            crc = (crc << 1) & 0xFFFF;
            if (top) crc ^= 0x1021;
        }
    }
    return crc;
}

std::string with_crc(const std::string& q) {
    unsigned crc = ~crc16(q) & 0xFFFF;
    return q + static_cast<char>(crc >> 8) + static_cast<char>(crc & 0xFF);
}

// Q of a sector of track 1 of a data disc, as a drive reads it.
std::string expected_q(int lba) {
    return with_crc(std::string("\x41\x01\x01", 3) + bcd_msf(lba) + '\0' + bcd_msf(lba + 150));
}

// The same on a disc with the catalogue number 0000012101954: one sector in
// a hundred carries the number (ADR 2) and its absolute frame instead.
std::string expected_q_with_catalog(int lba) {
    if (lba % 100 != 25) return expected_q(lba);
    return with_crc(std::string("\x42\x00\x00\x01\x21\x01\x95\x40\x00", 9) +
                    bcd_msf(lba + 150).substr(2));
}

// rawgrab's console: one progress line per sector, each rewriting the last.
std::string progress_of(const std::string& sectors) {
    std::string text;
    char line[64];
    for (int n = 0; n < kDumped; ++n) {
        int a = n + 150, b = n + 151;
        std::snprintf(line, sizeof line, "\rread %02d:%02d:%02d/%02d:%02d:%02d ", a / 4500,
                      a / 75 % 60, a % 75, b / 4500, b / 75 % 60, b % 75);
        text += line;
        text += "ok [ " + vdrive_test::hex(sectors.substr(n * kRaw, 16)) + "]";
    }
    return text;
}

std::string fixture(const std::string& name) {
    return harness::fixtures_dir() + "/" + name;
}

harness::Run rawgrab(const std::string& dir, const std::string& device) {
    harness::RunOptions options;
    options.args = {device};
    return harness::run_in(dir, "rawgrab", options);
}

void expect_dump(const harness::Run& run, const std::string& sectors, const std::string& subs) {
    EXPECT_FALSE(run.signaled);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(harness::escaped(run.out), harness::escaped(progress_of(sectors)));
    ASSERT_EQ(run.files.count("sector.dat"), 1u);
    ASSERT_EQ(run.files.count("sector.sub"), 1u);
    EXPECT_EQ(run.files.at("sector.dat").size(), kDumped * kRaw);
    EXPECT_EQ(run.files.at("sector.sub").size(), kDumped * kSub);
    EXPECT_TRUE(run.files.at("sector.dat") == sectors) << "sector.dat differs";
    EXPECT_TRUE(run.files.at("sector.sub") == subs) << "sector.sub differs";
}

// Sectors and subchannel that came with a real image, byte for byte.
TEST(ImageDriveEndToEnd, RawImageWithItsSubchannel) {
    if (harness::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures folder beside the project";
    harness::TempDir dir;
    harness::Run run = rawgrab(dir.path(), fixture("basic_image.bin"));
    expect_dump(run, harness::read_file(fixture("basic_image.bin")).substr(0, kDumped * kRaw),
                harness::read_file(fixture("basic_image.sub")).substr(0, kDumped * kSub));
}

// A cue sheet naming its file in capitals and the disc's catalogue number;
// no .sub, so Q is made up.
TEST(ImageDriveEndToEnd, CueSheet) {
    if (harness::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures folder beside the project";
    harness::TempDir dir;
    harness::Run run = rawgrab(dir.path(), fixture("isofs-m1.cue"));
    std::string subs;
    for (int lba = 0; lba < kDumped; ++lba) {
        std::string channels[8];
        for (auto& channel : channels) channel = std::string(12, '\0');
        channels[1] = expected_q_with_catalog(lba);
        std::string block(kSub, '\0');
        for (std::size_t i = 0; i < kSub; ++i)
            for (int k = 0; k < 8; ++k)
                if ((static_cast<unsigned char>(channels[k][i / 8]) >> (7 - i % 8)) & 1)
                    block[i] = static_cast<char>(block[i] | 1 << (7 - k));
        subs += block;
    }
    expect_dump(run, harness::read_file(fixture("isofs-m1.bin")).substr(0, kDumped * kRaw), subs);
}

// An ISO image made here: every record a good Mode 1 sector with its BCD
// address, Q with the right times and a CRC that holds; subpack prints that
// Q; and the dump, served again as an image, comes back byte for byte.
TEST(ImageDriveEndToEnd, IsoImageDumpedPrintedAndServedAgain) {
    harness::TempDir dir;
    const std::string iso = vdrive_test::make_iso_image(200);
    harness::write_file(dir.path() + "/disc.iso", iso);
    harness::Run run = rawgrab(dir.path(), "./disc.iso");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& sectors = run.files.at("sector.dat");
    const std::string& subs = run.files.at("sector.sub");
    ASSERT_EQ(sectors.size(), kDumped * kRaw);
    ASSERT_EQ(subs.size(), kDumped * kSub);
    EXPECT_EQ(harness::escaped(run.out), harness::escaped(progress_of(sectors)));
    std::string q_lines;
    for (int lba = 0; lba < kDumped; ++lba) {
        SCOPED_TRACE(lba);
        std::string sector = sectors.substr(lba * kRaw, kRaw);
        EXPECT_EQ(ecc::check_mode1(reinterpret_cast<const std::uint8_t*>(sector.data())),
                  ecc::Check::good);
        EXPECT_EQ(sector.substr(12, 4), bcd_msf(lba + 150) + '\x01');
        EXPECT_TRUE(sector.substr(16, 2048) == iso.substr(lba * 2048, 2048));
        std::string q = channel_of(subs.substr(lba * kSub, kSub), 1);
        EXPECT_EQ(vdrive_test::hex(q), vdrive_test::hex(expected_q(lba)));
        EXPECT_EQ(~crc16(q.substr(0, 10)) & 0xFFFF,
                  static_cast<unsigned char>(q[10]) << 8 | static_cast<unsigned char>(q[11]));
        char head[16];
        std::snprintf(head, sizeof head, "PACK%4d(Q):", lba);
        q_lines += head + vdrive_test::hex(q) + "\n";
    }

    harness::Run printed = harness::run_in(dir.path(), "subpack", {});
    EXPECT_EQ(printed.status, 0);
    std::string printed_q;
    std::size_t at = 0;
    while ((at = printed.out.find("(Q):", at)) != std::string::npos) {
        std::size_t start = printed.out.rfind('\n', at);
        start = start == std::string::npos ? 0 : start + 1;
        std::size_t end = printed.out.find('\n', at);
        printed_q += printed.out.substr(start, end + 1 - start);
        at = end;
    }
    EXPECT_EQ(printed_q, q_lines);

    // Served again: sector.dat is a raw image, sector.sub its subchannel.
    fs::create_directory(dir.path() + "/first");
    fs::rename(dir.path() + "/sector.dat", dir.path() + "/first/sector.dat");
    fs::rename(dir.path() + "/sector.sub", dir.path() + "/first/sector.sub");
    harness::Run again = rawgrab(dir.path(), "./first/sector.dat");
    expect_dump(again, sectors, subs);
}

// A damage map beside the image replays a damaged disc to rawgrab, which
// tries each read three times: a sector that reads on the second or third
// try is dumped as read, one that needs a fourth or never reads is not.
TEST(ImageDriveEndToEnd, RawgrabRetriesSectorsOfADamageMap) {
    harness::TempDir plain;
    harness::TempDir damaged;
    const std::string iso = vdrive_test::make_iso_image(200);
    harness::write_file(plain.path() + "/disc.iso", iso);
    harness::write_file(damaged.path() + "/disc.iso", iso);
    struct Row {
        std::string name;
        int lba;
        int reads_on_try;  // 0: never
        bool dumped;
    };
    const Row rows[] = {
        {"second_try", 16, 2, true},
        {"third_try", 17, 3, true},
        {"fourth_try", 18, 4, false},
        {"never", 19, 0, false},
    };
    std::string map;
    for (const Row& row : rows)
        map += std::to_string(row.lba) + " unreadable" +
               (row.reads_on_try ? " reads-on-try " + std::to_string(row.reads_on_try) : "") +
               "  # " + row.name + "\n";
    harness::write_file(damaged.path() + "/disc.damage", map);
    harness::Run whole = rawgrab(plain.path(), "./disc.iso");
    ASSERT_EQ(whole.status, 0) << whole.err;
    harness::Run run = rawgrab(damaged.path(), "./disc.iso");
    EXPECT_EQ(run.status, 255);
    std::string sectors, subs;
    const std::string& all = whole.files.at("sector.dat");
    const std::string& all_subs = whole.files.at("sector.sub");
    for (int lba = 0; lba < kDumped; ++lba) {
        auto skipped = std::find_if(std::begin(rows), std::end(rows),
                                    [&](const Row& row) { return row.lba == lba && !row.dumped; });
        if (skipped != std::end(rows)) continue;
        sectors += all.substr(lba * kRaw, kRaw);
        subs += all_subs.substr(lba * kSub, kSub);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        char line[64];
        std::snprintf(line, sizeof line, "\rread 00:02:%02d/00:02:%02d ", row.lba, row.lba + 1);
        std::size_t at = run.out.find(line);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(run.out.substr(at + std::strlen(line), 5), row.dumped ? "ok [ " : "error");
    }
    EXPECT_TRUE(run.files.at("sector.dat") == sectors) << "sector.dat differs";
    EXPECT_TRUE(run.files.at("sector.sub") == subs) << "sector.sub differs";
}

// A profile beside the image with a wrong line: the image is refused, the
// line named.
TEST(ImageDriveEndToEnd, RawgrabRefusesAWrongProfileBesideTheImage) {
    harness::TempDir dir;
    harness::write_file(dir.path() + "/disc.iso", vdrive_test::make_iso_image(160));
    harness::write_file(dir.path() + "/disc.profile", "vendor PLEXTOR\nread-offset far\n");
    harness::Run run = rawgrab(dir.path(), "./disc.iso");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err,
              "-ERR: ./disc.iso has beside it ./disc.profile, line 2: read-offset: a whole number "
              "from -5880 to 5880 is expected\n");
}

// One of the dumped sectors through eccprobe: checked good, dumped field by
// field, and written out unchanged.
TEST(ImageDriveEndToEnd, EccprobeChecksADumpedSector) {
    harness::TempDir dir;
    harness::write_file(dir.path() + "/disc.iso", vdrive_test::make_iso_image(160));
    harness::Run run = rawgrab(dir.path(), "./disc.iso");
    ASSERT_EQ(run.files.count("sector.dat"), 1u);
    std::string sector = run.files.at("sector.dat").substr(16 * kRaw, kRaw);
    harness::write_file(dir.path() + "/sector_src.dat", sector);
    harness::Run probe = harness::run_in(dir.path(), "eccprobe", {});
    const std::string band = " ^^^^^^^^^^^^^^^^^^^^^^^ ";
    EXPECT_EQ(probe.status, 0);
    EXPECT_EQ(probe.out.substr(0, band.size() * 2 + 10), band + "SECTOR OK" + band + "\n");
    EXPECT_TRUE(probe.out.ends_with(band + "SECTOR WAS RECORVERED" + band + "\n"));
    EXPECT_NE(probe.out.find("\nUSER DATA:\n01 43 44 30 30 31 "), std::string::npos);
    EXPECT_TRUE(probe.files.at("sector_dst.dat") == sector);
}

// The README's first command: the disc the build made, read through the
// image drive.
TEST(ImageDriveEndToEnd, DemoDiscFromTheBuild) {
    std::string demo = harness::bin_dir() + "/../demo/demo.iso";
    if (!fs::exists(demo)) GTEST_SKIP() << "no demo disc (xorriso missing at build time)";
    harness::TempDir dir;
    harness::Run run = rawgrab(dir.path(), demo);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& sectors = run.files.at("sector.dat");
    ASSERT_EQ(sectors.size(), kDumped * kRaw);
    for (int lba = 0; lba < kDumped; ++lba)
        EXPECT_EQ(
            ecc::check_mode1(reinterpret_cast<const std::uint8_t*>(sectors.data()) + lba * kRaw),
            ecc::Check::good)
            << lba;
    EXPECT_EQ(sectors.substr(16 * kRaw + 16, 6),
              "\x01"
              "CD001");
    EXPECT_NE(sectors.substr(16 * kRaw + 16, 2048).find("CDKIT_DEMO"), std::string::npos);
}

// The mixed-mode disc in each format, dumped by rawgrab: its first 150
// sectors run from the data track into the audio track's pregap, and come
// out as the image holds them, subchannel included.
// The subchannel the drive makes up for the mixed disc's cue sheet (which
// other formats store); with `places_only`, for a sheet of the tracks'
// places alone, without catalogue number, ISRC, flags and index 2.
std::string mixed_blocks(bool places_only) {
    harness::TempDir source;
    for (auto [name, bytes] : vdrive_test::mixed_cue()) {
        if (name == "disc.cue" && places_only) {
            for (const char* line : {"CATALOG 0123456789012\n", "    ISRC USABC0012345\n",
                                     "    FLAGS PRE\n", "    INDEX 02 00:02:55\n"})
                bytes.erase(bytes.find(line), std::string(line).size());
        }
        harness::write_file(source.path() + "/" + name, bytes);
    }
    auto disc = std::make_shared<vdrive::Disc>();
    std::string why;
    EXPECT_TRUE(vdrive::open_disc(platform::os_files(), source.path() + "/disc.cue", *disc, why))
        << why;
    std::string blocks(vdrive_test::Mixed::kSectors * kSub, '\0');
    for (std::int32_t lba = 0; lba < vdrive_test::Mixed::kSectors; ++lba)
        EXPECT_TRUE(vdrive::read_subchannel_block(
            *disc, lba, reinterpret_cast<std::uint8_t*>(blocks.data()) + lba * kSub));
    return blocks;
}

TEST(ImageDriveEndToEnd, MixedDiscInEveryFormat) {
    std::string blocks = mixed_blocks(false);
    using vdrive_test::Stored;
    vdrive_test::BurnDisc burned = vdrive_test::mixed_burn_disc(blocks);

    struct Row {
        const char* name;
        harness::Files files;
        const char* open;
        std::string blocks;
    };
    const Row rows[] = {
        {"cue", vdrive_test::mixed_cue(), "./disc.cue", blocks},
        {"cue_in_three_files", vdrive_test::mixed_cue_in_three_files(), "./disc.cue", blocks},
        {"cue_with_pregap_command", vdrive_test::mixed_cue_with_pregap_command(), "./disc.cue",
         blocks},
        {"clonecd", vdrive_test::mixed_clonecd(blocks), "./disc.ccd", blocks},
        {"cdrdao", vdrive_test::mixed_cdrdao(blocks), "./disc.toc", blocks},
        // Nero keeps the codes in its cue points; with its sectors, the
        // subchannel as stored.
        {"nero", vdrive_test::nrg_image(burned, {2, false, Stored::raw, true}), "./disc.nrg",
         blocks},
        {"nero_with_subchannel",
         vdrive_test::nrg_image(burned, {2, false, Stored::with_subchannel, true}), "./disc.nrg",
         blocks},
        {"alcohol_with_subchannel",
         vdrive_test::mds_image(burned, {Stored::with_subchannel, "*.mdf"}), "./disc.mds", blocks},
        // DiscJuggler keeps the tracks' places alone: the subchannel made up
        // holds no more.
        {"discjuggler", vdrive_test::cdi_image(burned, {0x80000006, Stored::raw}), "./disc.cdi",
         mixed_blocks(true)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        harness::TempDir dir;
        for (const auto& [name, bytes] : row.files)
            harness::write_file(dir.path() + "/" + name, bytes);
        harness::Run run = rawgrab(dir.path(), row.open);
        for (const auto& [name, bytes] : row.files) run.files.erase(name);
        expect_dump(run, vdrive_test::mixed_sectors().substr(0, kDumped * kRaw),
                    row.blocks.substr(0, kDumped * kSub));
    }
}

}  // namespace
