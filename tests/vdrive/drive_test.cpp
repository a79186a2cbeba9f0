// The image drive's answers, byte for byte, against what a CD-ROM drive gives
// for the same command blocks.
#include "vdrive/drive.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ecc/mode1.h"
#include "tests/harness/process.h"
#include "tests/vdrive/drive_answers.h"
#include "tests/vdrive/test_images.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using vdrive_test::read_cd;

using namespace vdrive_test;

constexpr std::int32_t kSectors = 200;

// A raw image of 200 sectors with a .sub file of as many blocks, both with
// every byte known.
class Drive : public testing::Test {
  protected:
    void SetUp() override { open("disc.bin", vdrive_test::make_raw_image(kSectors), kSectors); }

    void open(const std::string& name, const std::string& image, std::int32_t sub_blocks) {
        harness::write_file(dir_.path() + "/" + name, image);
        std::string stem = name.substr(0, name.find('.'));
        if (sub_blocks)
            harness::write_file(dir_.path() + "/" + stem + ".sub",
                                vdrive_test::make_sub_file(sub_blocks));
        auto disc = std::make_shared<vdrive::Disc>();
        std::string why;
        ASSERT_TRUE(vdrive::open_disc(platform::os_files(), dir_.path() + "/" + name, *disc, why))
            << why;
        drive_ = std::make_unique<vdrive::Drive>(std::move(disc));
    }

    Answer run(const Bytes& cdb, std::uint32_t length = 65536) { return ask(*drive_, cdb, length); }

    static std::string sub_block(std::int32_t lba) {
        return vdrive_test::make_sub_file(lba + 1).substr(static_cast<std::size_t>(lba) * 96);
    }

    harness::TempDir dir_;
    std::unique_ptr<vdrive::Drive> drive_;
};

TEST_F(Drive, TestUnitReady) {
    expect_good(run({0x00, 0, 0, 0, 0, 0}), "");
}

TEST_F(Drive, Inquiry) {
    // A CD-ROM drive of SPC-3 and MMC-5.
    const std::string standard(
        "\x05\x80\x05\x02\x1F\x00\x00\x00"
        "CDKIT   IMAGE DRIVE     1.0 ",
        36);
    // Sent as a 12-byte block with allocation length 255, as the device scan does.
    expect_good(run({0x12, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0}), standard);
    expect_good(run({0x12, 0, 0, 0, 5, 0}), standard.substr(0, 5));
    expect_good(run({0x12, 0, 0, 0, 0xFF, 0}, 20), standard.substr(0, 20));
    expect_check(run({0x12, 0, 0x80, 0, 0xFF, 0}), kInvalidFieldInCdb);  // a page without EVPD
    // Vital product data: the pages it has, and its serial number.
    expect_good(run({0x12, 1, 0x00, 0, 0xFF, 0}), std::string("\x05\x00\x00\x02\x00\x80", 6));
    expect_good(run({0x12, 1, 0x80, 0, 0xFF, 0}),
                std::string("\x05\x80\x00\x0C", 4) + "CDKIT0000001");
    expect_check(run({0x12, 1, 0x83, 0, 0xFF, 0}), kInvalidFieldInCdb);
}

TEST_F(Drive, ReadCapacity) {
    expect_good(run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                std::string("\x00\x00\x00\xC7\x00\x00\x08\x00", 8));
}

TEST_F(Drive, ReadTocFormatZero) {
    struct Row {
        std::string name;
        Bytes cdb;
        std::string data;
        std::optional<std::string> sense;
    };
    const std::string by_lba(
        "\x00\x12\x01\x01"
        "\x00\x14\x01\x00\x00\x00\x00\x00"
        "\x00\x14\xAA\x00\x00\x00\x00\xC8",
        20);
    for (const Row& row : {
             Row{"lba", {0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, by_lba},
             Row{"start_track_one", {0x43, 0, 0, 0, 0, 0, 1, 0x03, 0x24, 0}, by_lba},
             // LBA 0 is 00:02:00; 200 sectors end at 00:04:50.
             Row{"msf",
                 {0x43, 0x02, 0, 0, 0, 0, 0, 0x03, 0x24, 0},
                 std::string("\x00\x12\x01\x01"
                             "\x00\x14\x01\x00\x00\x00\x02\x00"
                             "\x00\x14\xAA\x00\x00\x00\x04\x32",
                             20)},
             Row{"lead_out_only",
                 {0x43, 0, 0, 0, 0, 0, 0xAA, 0x03, 0x24, 0},
                 std::string("\x00\x0A\x01\x01\x00\x14\xAA\x00\x00\x00\x00\xC8", 12)},
             Row{"allocation_cuts", {0x43, 0, 0, 0, 0, 0, 0, 0, 4, 0}, by_lba.substr(0, 4)},
             Row{"no_track_two", {0x43, 0, 0, 0, 0, 0, 2, 0x03, 0x24, 0}, "", kInvalidFieldInCdb},
             Row{"atip", {0x43, 0, 4, 0, 0, 0, 0, 0x03, 0x24, 0}, "", kInvalidFieldInCdb},
             Row{"no_cd_text", {0x43, 0, 5, 0, 0, 0, 0, 0x03, 0x24, 0}, "", kInvalidFieldInCdb},
         }) {
        SCOPED_TRACE(row.name);
        Answer answer = run(row.cdb);
        if (row.sense)
            expect_check(answer, *row.sense);
        else
            expect_good(answer, row.data);
    }
}

TEST_F(Drive, UnknownOperationCode) {
    for (std::uint8_t opcode : {0x01, 0x08, 0x0A, 0x2A, 0x35, 0x44, 0x45, 0xAD, 0xFF}) {
        SCOPED_TRACE(static_cast<int>(opcode));
        expect_check(run({opcode, 0, 0, 0, 0x10, 0, 0, 0x10, 0, 0, 0, 0}), kInvalidOperationCode);
    }
}

TEST_F(Drive, ReadPastTheEnd) {
    expect_check(run(read_cd(kSectors - 1, 2, 0xF8, 1)), kLbaOutOfRange);
    expect_check(run(read_cd(kSectors, 1, 0x10)), kLbaOutOfRange);
    expect_check(run(read_cd(-1, 1, 0x10)), kLbaOutOfRange);
    // 00:04:50 is LBA 200, one past the last sector.
    expect_check(run({0xB9, 0, 0, 0, 4, 49, 0, 4, 51, 0xF8, 1, 0}), kLbaOutOfRange);
    // 00:00:00 lies in the lead-in before LBA 0.
    expect_check(run({0xB9, 0, 0, 0, 0, 0, 0, 0, 1, 0xF8, 0, 0}), kLbaOutOfRange);
    expect_check(run({0x28, 0, 0, 0, 0, 0xC7, 0, 0, 2, 0}), kLbaOutOfRange);
    expect_good(run({0x28, 0, 0, 0, 0, 0xC7, 0, 0, 1, 0}),
                vdrive_test::raw_sector(kSectors - 1).substr(16, 2048));
}

// Byte 9 with no error flags and no subchannel: the bytes of each Mode 1
// sector that each selection returns, or INVALID FIELD IN CDB for the
// combinations that are not contiguous.
TEST_F(Drive, ReadCdMainChannelSelections) {
    struct Row {
        std::uint8_t flags;
        int begin;  // -1: illegal
        int end;
    };
    const Row rows[] = {
        {0x00, 0, 0},     {0x08, -1, 0},    {0x10, 16, 2064}, {0x18, 16, 2352}, {0x20, 12, 16},
        {0x28, -1, 0},    {0x30, 12, 2064}, {0x38, 12, 2352}, {0x40, 16, 16},   {0x48, -1, 0},
        {0x50, 16, 2064}, {0x58, 16, 2352}, {0x60, 12, 16},   {0x68, -1, 0},    {0x70, 12, 2064},
        {0x78, 12, 2352}, {0x80, -1, 0},    {0x88, -1, 0},    {0x90, -1, 0},    {0x98, -1, 0},
        {0xA0, 0, 16},    {0xA8, -1, 0},    {0xB0, 0, 2064},  {0xB8, 0, 2352},  {0xC0, -1, 0},
        {0xC8, -1, 0},    {0xD0, -1, 0},    {0xD8, -1, 0},    {0xE0, 0, 16},    {0xE8, -1, 0},
        {0xF0, 0, 2064},  {0xF8, 0, 2352},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.flags));
        Answer answer = run(read_cd(5, 2, row.flags));
        if (row.begin < 0) {
            expect_check(answer, kInvalidFieldInCdb);
            continue;
        }
        std::string expected;
        for (std::int32_t lba : {5, 6})
            expected += vdrive_test::raw_sector(lba).substr(row.begin, row.end - row.begin);
        expect_good(answer, expected);
    }
}

TEST_F(Drive, ReadCdErrorFlagsAndSubchannel) {
    struct Row {
        std::string name;
        std::uint8_t flags;
        std::uint8_t subchannel;
        int begin;  // main channel range; -1: illegal
        int end;
        std::size_t c2;
        bool sub;
    };
    for (const Row& row : {
             Row{"c2", 0xFA, 0, 0, 2352, 294, false},
             Row{"c2_and_block_error", 0xFC, 0, 0, 2352, 296, false},
             Row{"c2_reserved", 0xFE, 0, -1, 0, 0, false},
             Row{"user_data_and_c2", 0x12, 0, 16, 2064, 294, false},
             Row{"raw_pw", 0xF8, 1, 0, 2352, 0, true},
             Row{"everything", 0xFC, 1, 0, 2352, 296, true},
             Row{"subchannel_only", 0x00, 1, 0, 0, 0, true},
             Row{"formatted_q", 0xF8, 2, 0, 2352, 0, false},
             Row{"rw_only", 0xF8, 4, 0, 2352, 0, false},
             Row{"subchannel_reserved", 0xF8, 3, -1, 0, 0, false},
         }) {
        SCOPED_TRACE(row.name);
        Answer answer = run(read_cd(7, 2, row.flags, row.subchannel));
        if (row.begin < 0) {
            expect_check(answer, kInvalidFieldInCdb);
            continue;
        }
        std::string expected;
        for (std::int32_t lba : {7, 8}) {
            expected += vdrive_test::raw_sector(lba).substr(row.begin, row.end - row.begin);
            expected += std::string(row.c2, '\0');
            std::string block = sub_block(lba);
            if (row.sub) expected += block;
            if (row.subchannel == 2)
                expected += vdrive_test::channel_of(block, 1) + std::string(4, '\0');
            if (row.subchannel == 4)
                for (char c : block) expected += static_cast<char>(c & 0x3F);
        }
        expect_good(answer, expected);
    }
}

TEST_F(Drive, ReadCdExpectedSectorType) {
    const std::string sector = vdrive_test::raw_sector(3).substr(16, 2048);
    expect_good(run(read_cd(3, 1, 0x10, 0, 0)), sector);  // any type
    expect_good(run(read_cd(3, 1, 0x10, 0, 2)), sector);  // Mode 1
    for (std::uint8_t type : {1, 3, 4, 5}) {
        SCOPED_TRACE(static_cast<int>(type));
        expect_check(run(read_cd(3, 1, 0x10, 0, type)), kIllegalModeForThisTrack);
    }
    for (std::uint8_t type : {6, 7})
        expect_check(run(read_cd(3, 1, 0x10, 0, type)), kInvalidFieldInCdb);
}

TEST_F(Drive, ReadCdMsf) {
    // The block a dump of the first sectors sends: 00:02:05 to 00:02:07.
    expect_good(
        run({0xB9, 0, 0, 0, 2, 5, 0, 2, 7, 0xF8, 1, 0}),
        vdrive_test::raw_sector(5) + sub_block(5) + vdrive_test::raw_sector(6) + sub_block(6));
    expect_good(run({0xB9, 0, 0, 0, 2, 5, 0, 2, 5, 0xF8, 1, 0}), "");
    expect_check(run({0xB9, 0, 0, 0, 2, 5, 0, 2, 4, 0xF8, 1, 0}), kInvalidFieldInCdb);
}

TEST_F(Drive, ReadCdIntoAShortBuffer) {
    std::string two =
        vdrive_test::raw_sector(0) + sub_block(0) + vdrive_test::raw_sector(1) + sub_block(1);
    expect_good(run(read_cd(0, 2, 0xF8, 1), 3000), two.substr(0, 3000));
    expect_good(run(read_cd(0, 2, 0xF8, 1), 0), "");
}

TEST_F(Drive, ReadTenGivesUserData) {
    expect_good(
        run({0x28, 0, 0, 0, 0, 3, 0, 0, 2, 0}),
        vdrive_test::raw_sector(3).substr(16, 2048) + vdrive_test::raw_sector(4).substr(16, 2048));
    expect_good(run({0x28, 0, 0, 0, 0, 3, 0, 0, 0, 0}), "");
}

// Past the end of a short .sub file, and without one, the drive makes the
// block up: Q in mode 1 with the sector's times.
TEST_F(Drive, SubchannelMadeUpWhereTheFileEnds) {
    open("short.bin", vdrive_test::make_raw_image(10), 3);
    EXPECT_EQ(run(read_cd(2, 1, 0x00, 1)).data, sub_block(2));
    std::string block = run(read_cd(3, 1, 0x00, 1)).data;
    ASSERT_EQ(block.size(), 96u);
    EXPECT_EQ(vdrive_test::channel_of(block, 0), std::string(12, '\0'));
    EXPECT_EQ(vdrive_test::channel_of(block, 1).substr(0, 10),
              std::string("\x41\x01\x01\x00\x00\x03\x00\x00\x02\x03", 10));
}

// A 2048-byte image becomes Mode 1 sectors: sync, BCD header, the image's
// user data, and EDC/ECC that the checker finds good.
TEST_F(Drive, IsoSectorsAreBuiltWhole) {
    open("disc.iso", vdrive_test::make_iso_image(170), 0);
    expect_good(run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                std::string("\x00\x00\x00\xA9\x00\x00\x08\x00", 8));
    for (std::int32_t lba : {0, 16, 74, 75, 169}) {
        SCOPED_TRACE(lba);
        std::string sector = run(read_cd(lba, 1, 0xF8)).data;
        ASSERT_EQ(sector.size(), 2352u);
        EXPECT_EQ(sector.substr(0, 16), vdrive_test::raw_sector(lba).substr(0, 16));
        for (std::size_t i = 0; i < 2048; ++i)
            ASSERT_EQ(static_cast<std::uint8_t>(sector[16 + i]), vdrive_test::user_byte(lba, i));
        EXPECT_EQ(ecc::check_mode1(reinterpret_cast<const std::uint8_t*>(sector.data())),
                  ecc::Check::good);
        EXPECT_EQ(run({0x28, 0, 0, 0, 0, static_cast<std::uint8_t>(lba), 0, 0, 1, 0}).data,
                  sector.substr(16, 2048));
    }
}

// The tray and its lock: with the tray open every command but INQUIRY finds
// no medium; the first command after a load reports the medium change once.
TEST_F(Drive, TrayLockAndMediumChange) {
    const std::string kTrayOpen = [] {
        std::string sense = sense_of(0x02, 0x3A);
        sense[13] = 0x02;
        return sense;
    }();
    const std::string kMediumChanged = sense_of(0x06, 0x28);
    const Bytes tur = {0x00, 0, 0, 0, 0, 0};
    const Bytes capacity = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    drive_->prevent_removal(true);
    EXPECT_FALSE(drive_->eject()) << "a locked tray stays shut";
    expect_good(run(tur), "");
    drive_->prevent_removal(false);
    ASSERT_TRUE(drive_->eject());
    expect_check(run(tur), kTrayOpen);
    expect_check(run(capacity), kTrayOpen);
    EXPECT_EQ(run({0x12, 0, 0, 0, 36, 0}).status, 0x00) << "INQUIRY needs no medium";
    ASSERT_TRUE(drive_->load());
    expect_check(run(capacity), kMediumChanged);
    expect_good(run(tur), "");
    ASSERT_TRUE(drive_->load());  // a closed tray: no medium change
    expect_good(run(tur), "");
}

// A raw image of Mode 2 (XA) sectors, Form 1 at even LBAs and Form 2 at odd
// ones: each form's fields, the expected sector types, and READ (10), which
// gives a Form 1 sector's user data and refuses Form 2.
class Mode2Drive : public Drive {
  protected:
    static std::string sector(std::int32_t lba) {
        std::string s = vdrive_test::raw_sector(lba);
        s[15] = 0x02;
        const char submode = lba % 2 ? 0x20 : 0x08;
        const std::string subheader = std::string("\x01\x00", 2) + submode + '\0';
        s.replace(16, 4, subheader);
        s.replace(20, 4, subheader);
        return s;
    }
    void SetUp() override {
        std::string image;
        for (std::int32_t lba = 0; lba < 20; ++lba) image += sector(lba);
        open("xa.bin", image, 0);
    }
};

TEST_F(Mode2Drive, FormsAndTheirFields) {
    struct Row {
        const char* name;
        std::int32_t lba;
        std::uint8_t flags;
        std::uint8_t type;
        int begin;  // -1: invalid field; -2: illegal mode for this track
        int end;
    };
    for (const Row& row : {
             Row{"form1_whole", 4, 0xF8, 0, 0, 2352},
             Row{"form1_user_data", 4, 0x10, 4, 24, 2072},
             Row{"form1_subheader_and_data", 4, 0x50, 4, 16, 2072},
             Row{"form1_headers_data_edc", 4, 0x78, 0, 12, 2352},
             Row{"form1_header_without_subheader", 4, 0x30, 0, -1, 0},
             Row{"form2_user_data", 5, 0x10, 5, 24, 2348},
             Row{"form2_user_data_and_edc", 5, 0x18, 5, 24, 2352},
             Row{"form2_as_form1", 5, 0x10, 4, -2, 0},
             Row{"form1_as_formless", 4, 0x10, 3, -2, 0},
             Row{"form1_as_mode1", 4, 0x10, 2, -2, 0},
         }) {
        SCOPED_TRACE(row.name);
        Answer answer = run(read_cd(row.lba, 1, row.flags, 0, row.type));
        if (row.begin == -1) {
            expect_check(answer, kInvalidFieldInCdb);
        } else if (row.begin == -2) {
            expect_check(answer, kIllegalModeForThisTrack);
        } else {
            expect_good(answer, sector(row.lba).substr(row.begin, row.end - row.begin));
        }
    }
    expect_good(run({0x28, 0, 0, 0, 0, 4, 0, 0, 1, 0}), sector(4).substr(24, 2048));
    expect_check(run({0x28, 0, 0, 0, 0, 5, 0, 0, 1, 0}), kIllegalModeForThisTrack);
    // An XA disc: the disc type in READ DISC INFORMATION.
    EXPECT_EQ(run({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}).data[8], '\x20');
}

}  // namespace
