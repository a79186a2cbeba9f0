// Discs of several sessions: a CD-Extra (audio in session 1, data in session
// 2) laid out from a cue sheet with REM SESSION as disc archives write it, and
// from a CloneCD sheet with its .img in both layouts met (the gap between the
// sessions left out, or filled), and answered as a drive answers for such a
// disc: the lead-out and lead-in between the sessions unreadable, every
// session in the TOC.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cd/subchannel.h"
#include "platform/memory_files.h"
#include "tests/vdrive/test_images.h"
#include "vdrive/disc.h"
#include "vdrive/drive.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// Session 1: two audio tracks of 10 sectors each (LBA 0 to 19), lead-out at
// 20. Session 2 starts after 6750 sectors of lead-out and 4500 of lead-in
// (LBA 11270) with the two-second pregap of its data track, whose index 1 is
// at LBA 11420; the disc's lead-out is at 11424.
constexpr std::int32_t kSessionTwoStart = 11270;
constexpr std::int32_t kDataTrack = 11420;
constexpr std::int32_t kLeadOut = 11424;

const std::string kCdExtra =
    "REM SESSION 01\n"
    "FILE \"audio.bin\" BINARY\n"
    "  TRACK 01 AUDIO\n"
    "    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n"
    "    INDEX 01 00:00:10\n"
    "REM SESSION 02\n"
    "FILE \"data.bin\" BINARY\n"
    "  TRACK 03 MODE1/2352\n"
    "    INDEX 01 00:00:00\n";

// The same disc as CloneCD stores it: the full TOC as the drive read it
// from the lead-in (each session's A0, A1, A2 and tracks; B0 and C0 in
// session 1), fields as session, point, ADR, control, AMin, ASec, AFrame,
// Zero, PMin, PSec, PFrame.
std::string clonecd_sheet() {
    const int entries[][11] = {
        {1, 0xA0, 1, 0, 0, 0, 0, 0, 1, 0, 0},  {1, 0xA1, 1, 0, 0, 0, 0, 0, 2, 0, 0},
        {1, 0xA2, 1, 0, 0, 0, 0, 0, 0, 2, 20}, {1, 1, 1, 0, 0, 0, 0, 0, 0, 2, 0},
        {1, 2, 1, 0, 0, 0, 0, 0, 0, 2, 10},    {1, 0xB0, 5, 0, 2, 32, 20, 2, 79, 59, 74},
        {1, 0xC0, 5, 0, 0, 0, 0, 0, 99, 0, 0}, {2, 0xA0, 1, 4, 0, 0, 0, 0, 3, 0, 0},
        {2, 0xA1, 1, 4, 0, 0, 0, 0, 3, 0, 0},  {2, 0xA2, 1, 4, 0, 0, 0, 0, 2, 34, 24},
        {2, 3, 1, 4, 0, 0, 0, 0, 2, 34, 20},
    };
    const char* keys[] = {"Session", "Point", "ADR",  "Control", "AMin",  "ASec",
                          "AFrame",  "Zero",  "PMin", "PSec",    "PFrame"};
    std::string sheet = "[CloneCD]\nVersion=3\n[Disc]\nTocEntries=11\nSessions=2\n";
    for (std::size_t n = 0; n < std::size(entries); ++n) {
        sheet += "[Entry " + std::to_string(n) + "]\n";
        for (std::size_t k = 0; k < std::size(keys); ++k)
            sheet += std::string(keys[k]) + "=" + std::to_string(entries[n][k]) + "\n" +
                     (k == 3 ? "TrackNo=0\n" : "");
    }
    return sheet + "[TRACK 1]\nMODE=0\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 1=10\n" +
           "[TRACK 3]\nMODE=1\nINDEX 1=11420\n";
}

// How the disc is stored.
enum class Form { cue, clonecd, clonecd_gaps_filled };

void put_cd_extra(Form form, platform::MemoryFiles& files) {
    std::string audio(20 * 2352, '\x5A');
    std::string data = vdrive_test::make_raw_image(4);
    switch (form) {
        case Form::cue:
            files.put("/d/audio.bin", audio);
            files.put("/d/data.bin", data);
            files.put("/d/disc.cue", kCdExtra);
            break;
        case Form::clonecd:
            files.put("/d/disc.img", audio + data);
            files.put("/d/disc.ccd", clonecd_sheet());
            break;
        case Form::clonecd_gaps_filled:
            files.put("/d/disc.img",
                      audio + std::string((kDataTrack - 20) * std::size_t{2352}, '\xEE') + data);
            files.put("/d/disc.ccd", clonecd_sheet());
            break;
    }
}

class CdExtra : public testing::TestWithParam<Form> {
  protected:
    void SetUp() override {
        put_cd_extra(GetParam(), files_);
        auto disc = std::make_shared<vdrive::Disc>();
        std::string why;
        std::string sheet = GetParam() == Form::cue ? "/d/disc.cue" : "/d/disc.ccd";
        ASSERT_TRUE(vdrive::open_disc(files_, sheet, *disc, why)) << why;
        disc_ = disc;
        drive_ = std::make_unique<vdrive::Drive>(std::move(disc));
    }

    // The data a command returns; its sense key when it fails.
    std::string run(const Bytes& cdb, int* sense_key = nullptr) {
        std::vector<std::uint8_t> data(4096, 0xAA);
        scsi::Outcome reply = drive_->execute({cdb, scsi::Direction::in, data, {}});
        if (sense_key) *sense_key = reply.status == 0 ? 0 : reply.sense[2] & 0x0F;
        return std::string(reinterpret_cast<char*>(data.data()), reply.transferred);
    }

    platform::MemoryFiles files_;
    std::shared_ptr<const vdrive::Disc> disc_;
    std::unique_ptr<vdrive::Drive> drive_;
};

Bytes read_toc(int format, bool msf = false, int starting = 0) {
    return {0x43,
            static_cast<std::uint8_t>(msf ? 2 : 0),
            static_cast<std::uint8_t>(format),
            0,
            0,
            0,
            static_cast<std::uint8_t>(starting),
            0x10,
            0x00,
            0};
}

Bytes read10(std::int32_t lba) {
    auto l = static_cast<std::uint32_t>(lba);
    return {0x28,
            0,
            static_cast<std::uint8_t>(l >> 24),
            static_cast<std::uint8_t>(l >> 16),
            static_cast<std::uint8_t>(l >> 8),
            static_cast<std::uint8_t>(l),
            0,
            0,
            1,
            0};
}

TEST_P(CdExtra, LaysOutTheGapBetweenSessions) {
    const vdrive::Image& image = disc_->image;
    ASSERT_EQ(image.tracks.size(), 3u);
    EXPECT_EQ(image.sessions(), 2);
    EXPECT_EQ(image.tracks[1].session, 1);
    EXPECT_EQ(image.tracks[2].session, 2);
    EXPECT_EQ(image.tracks[2].start, kSessionTwoStart);
    EXPECT_EQ(image.tracks[2].first, kDataTrack);
    EXPECT_EQ(image.lead_out_of(1), 20);
    EXPECT_EQ(image.sectors, kLeadOut);
}

struct Read {
    const char* name;
    std::int32_t lba;
    int sense_key;  // 0: read
};

TEST_P(CdExtra, ReadsNothingBetweenSessions) {
    for (const Read& row :
         {Read{"last audio sector", 19, 0}, Read{"session 1's lead-out", 20, 3},
          Read{"session 2's lead-in", kSessionTwoStart - 1, 3},
          Read{"session 2's pregap", kSessionTwoStart, 0}, Read{"data track", kDataTrack, 0}}) {
        int key = -1;
        std::string sector = run(vdrive_test::read_cd(row.lba, 1, 0xF8), &key);
        EXPECT_EQ(key, row.sense_key) << row.name;
        if (row.sense_key == 0) {
            EXPECT_EQ(sector.size(), 2352u) << row.name;
        }
    }
    int key = -1;
    std::string user = run(read10(kDataTrack + 1), &key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(user, vdrive_test::raw_sector(1).substr(16, 2048));
}

struct Answer {
    const char* name;
    Bytes cdb;
    std::string expected;
};

TEST_P(CdExtra, AnswersForEverySession) {
    const std::vector<Answer> rows = {
        // The first track of the last session, where the newest file system is.
        {"toc sessions", read_toc(1), bytes({0, 10, 1, 2, 0, 0x14, 3, 0, 0, 0, 0x2C, 0x9C})},
        {"toc tracks", read_toc(0),
         bytes({0, 34, 1, 3,    0, 0x10, 1, 0, 0,    0,    0, 0,    0,    0x10, 2, 0, 0,    0,
                0, 10, 0, 0x14, 3, 0,    0, 0, 0x2C, 0x9C, 0, 0x14, 0xAA, 0,    0, 0, 0x2C, 0xA0})},
        // Each session's A0, A1, A2 and tracks; session 1 then says where
        // session 2 starts (B0: 02:32:20, the last lead-out 79:59:74) and
        // where the disc's lead-in starts (C0: 99:00:00).
        {"full toc", read_toc(2), bytes({0, 123,  1, 2,                               //
                                         1, 0x10, 0, 0xA0, 0, 0,  0,  0, 1,  0,  0,   //
                                         1, 0x10, 0, 0xA1, 0, 0,  0,  0, 2,  0,  0,   //
                                         1, 0x10, 0, 0xA2, 0, 0,  0,  0, 0,  2,  20,  //
                                         1, 0x10, 0, 1,    0, 0,  0,  0, 0,  2,  0,   //
                                         1, 0x10, 0, 2,    0, 0,  0,  0, 0,  2,  10,  //
                                         1, 0x50, 0, 0xB0, 2, 32, 20, 2, 79, 59, 74,  //
                                         1, 0x50, 0, 0xC0, 0, 0,  0,  0, 99, 0,  0,   //
                                         2, 0x14, 0, 0xA0, 0, 0,  0,  0, 3,  0,  0,   //
                                         2, 0x14, 0, 0xA1, 0, 0,  0,  0, 3,  0,  0,   //
                                         2, 0x14, 0, 0xA2, 0, 0,  0,  0, 2,  34, 24,  //
                                         2, 0x14, 0, 3,    0, 0,  0,  0, 2,  34, 20})},
        {"full toc from session 2", read_toc(2, false, 2),
         bytes({0, 46,   1, 2,                            //
                2, 0x14, 0, 0xA0, 0, 0, 0, 0, 3, 0,  0,   //
                2, 0x14, 0, 0xA1, 0, 0, 0, 0, 3, 0,  0,   //
                2, 0x14, 0, 0xA2, 0, 0, 0, 0, 2, 34, 24,  //
                2, 0x14, 0, 3,    0, 0, 0, 0, 2, 34, 20})},
        // Two sessions, the last one's tracks 3 to 3.
        {"disc information",
         {0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0},
         bytes({0, 32, 0x0E, 1, 2, 3, 3, 0x20, 0})},
        // Session 2's first track; track 2 ends with session 1's lead-out.
        {"track of session 2",
         {0x52, 2, 0, 0, 0, 2, 0, 0, 36, 0},
         bytes({0, 34, 3, 2, 0, 4, 1, 0, 0, 0, 0x2C, 0x9C})},
        {"track 2's size",
         {0x52, 1, 0, 0, 0, 2, 0, 0, 36, 0},
         bytes({0, 34, 2, 1,  0, 0, 0x0F, 0,  // track 2 of session 1, audio
                0, 0,  0, 10,                 // starts at 10
                0, 0,  0, 0,  0, 0, 0,    0,
                0, 0,  0, 0,  0, 0, 0,    10,  // 10 sectors, up to session 1's lead-out
                0, 0,  0, 19})},               // the last at 19
    };
    for (const Answer& row : rows) {
        std::string answer = run(row.cdb);
        ASSERT_GE(answer.size(), row.expected.size()) << row.name;
        EXPECT_EQ(vdrive_test::hex(answer.substr(0, row.expected.size())),
                  vdrive_test::hex(row.expected))
            << row.name;
    }
}

std::string form_name(const testing::TestParamInfo<Form>& info) {
    static const char* const kNames[] = {"cue", "clonecd", "clonecd_gaps_filled"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Forms, CdExtra,
                         testing::Values(Form::cue, Form::clonecd, Form::clonecd_gaps_filled),
                         form_name);

// A CloneCD .sub that leaves out the gap, as its .img does: the data track's
// blocks follow session 1's, and the gap's are made up.
TEST(CloneCdSessions, SubchannelFollowsTheStoredSectors) {
    platform::MemoryFiles files;
    put_cd_extra(Form::clonecd, files);
    std::string sub;
    for (int block = 0; block < 24; ++block) sub += std::string(96, static_cast<char>(block));
    files.put("/d/disc.sub", sub);
    auto disc = std::make_shared<vdrive::Disc>();
    std::string why;
    ASSERT_TRUE(vdrive::open_disc(files, "/d/disc.ccd", *disc, why)) << why;
    vdrive::Drive drive(disc);
    // Each stored block is its number in every channel byte.
    auto stored = [](int block) {
        cd::ChannelTable channels;
        for (auto& channel : channels) channel.fill(static_cast<std::uint8_t>(block));
        std::uint8_t interleaved[96];
        cd::interleave(channels, interleaved);
        return std::string(reinterpret_cast<char*>(interleaved), 96);
    };
    struct Row {
        const char* name;
        std::int32_t lba;
        int block;  // -1: made up
    };
    for (const Row& row : {Row{"session 1", 19, 19}, Row{"the data track's first", kDataTrack, 20},
                           Row{"its last", kLeadOut - 1, 23}, Row{"made-up pregap", 11300, -1}}) {
        std::vector<std::uint8_t> data(2448);
        scsi::Outcome reply = drive.execute(
            {vdrive_test::read_cd(row.lba, 1, 0xF8, 1), scsi::Direction::in, data, {}});
        ASSERT_EQ(reply.status, 0) << row.name;
        std::string block(reinterpret_cast<char*>(data.data()) + 2352, 96);
        if (row.block >= 0) {
            EXPECT_EQ(vdrive_test::hex(block), vdrive_test::hex(stored(row.block))) << row.name;
        } else {
            for (int b = 0; b < 24; ++b) EXPECT_NE(block, stored(b)) << row.name;
        }
    }
}

struct Refused {
    const char* name;
    std::string sheet;
    std::string why;
};

TEST(CueSessions, RefusedWhereTheyCannotBe) {
    const std::string track1 = "FILE \"audio.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    const std::string track2 = "TRACK 02 AUDIO\nINDEX 01 00:00:10\n";
    for (const Refused& row : {
             Refused{"skips a session", track1 + "REM SESSION 03\n" + track2,
                     "session 03 out of order on line 4"},
             Refused{"second before any track", "REM SESSION 02\n" + track1,
                     "session 02 out of order on line 1"},
             Refused{"goes back", track1 + "REM SESSION 02\n" + track2 + "REM SESSION 01\n",
                     "session 01 out of order on line 7"},
             Refused{"no number", "REM SESSION\n" + track1,
                     "a REM SESSION without a session number of 1 to 99 on line 1"},
             Refused{"ends with an empty session", track1 + track2 + "REM SESSION 02\n",
                     "no TRACK in session 2"},
         }) {
        platform::MemoryFiles files;
        files.put("/d/audio.bin", std::string(20 * 2352, '\0'));
        files.put("/d/disc.cue", row.sheet);
        vdrive::Disc disc;
        std::string why;
        EXPECT_FALSE(vdrive::open_disc(files, "/d/disc.cue", disc, why)) << row.name;
        EXPECT_NE(why.find(row.why), std::string::npos) << row.name << ": " << why;
    }
}

}  // namespace

namespace {

TEST(CloneCdSessions, RefusedWhereTheyCannotBe) {
    std::string sheet = clonecd_sheet();
    auto replaced = [&](const std::string& part, const std::string& by) {
        std::string s = sheet;
        s.replace(s.find(part), part.size(), by);
        return s;
    };
    struct Row {
        const char* name;
        std::string sheet;
        std::size_t img_sectors;
        std::string why;
    };
    for (const Row& row : {
             Row{"img too short", sheet, 23,
                 "puts the lead-out at LBA 11424, but \"disc.img\" holds 23 sectors (24 without "
                 "the gaps between sessions)"},
             Row{"no lead-out for session 2",
                 replaced("[Entry 9]\nSession=2\nPoint=162\n", "[Entry 9]\nSession=2\nPoint=161\n"),
                 24, "has no lead-out (point A2) for session 2"},
             Row{"track 3 back in session 1",
                 replaced("[Entry 10]\nSession=2\n", "[Entry 10]\nSession=1\n"), 24,
                 "has a lead-out for session 2 but no track in it"},
         }) {
        platform::MemoryFiles files;
        files.put("/d/disc.img", std::string(row.img_sectors * 2352, '\0'));
        files.put("/d/disc.ccd", row.sheet);
        vdrive::Disc disc;
        std::string why;
        EXPECT_FALSE(vdrive::open_disc(files, "/d/disc.ccd", disc, why)) << row.name;
        EXPECT_NE(why.find(row.why), std::string::npos) << row.name << ": " << why;
    }
}

}  // namespace
