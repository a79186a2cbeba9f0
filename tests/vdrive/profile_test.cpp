// The image drive set up as another drive: what each profile field changes
// in the bytes the drive returns, and the damage a map replays, byte for
// byte; the profile and damage map texts, and their refusals.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cd/scramble.h"
#include "platform/memory_files.h"
#include "tests/harness/process.h"
#include "tests/vdrive/drive_answers.h"
#include "tests/vdrive/test_images.h"
#include "vdrive/drive.h"
#include "vdrive/drive_setup.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using vdrive_test::read_cd;

using namespace vdrive_test;
const std::string kLecUncorrectable = sense_of(0x03, 0x11, 0x05);

// Two audio tracks, LBA 0 to 9 and 10 to 19; every byte of the audio stream
// differs from its neighbours a sector away.
constexpr std::int32_t kAudioSectors = 20;
std::uint8_t stream_byte(std::int64_t at) {
    return static_cast<std::uint8_t>(at * 31 + at / 251 + 7);
}
std::string audio_sector(std::int32_t lba) {
    if (lba < 0 || lba >= kAudioSectors) return std::string(2352, '\0');
    std::string s(2352, '\0');
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>(stream_byte(static_cast<std::int64_t>(lba) * 2352 + i));
    return s;
}
std::string audio_image() {
    std::string image;
    for (std::int32_t lba = 0; lba < kAudioSectors; ++lba) image += audio_sector(lba);
    return image;
}
constexpr char kAudioCue[] =
    "FILE \"disc.bin\" BINARY\n"
    "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n    INDEX 01 00:00:10\n";

// Mode 1 data at LBA 0 to 9, audio at 10 to 19.
std::string mixed_image() {
    std::string image;
    for (std::int32_t lba = 0; lba < 10; ++lba) image += vdrive_test::raw_sector(lba);
    for (std::int32_t lba = 10; lba < kAudioSectors; ++lba) image += audio_sector(lba);
    return image;
}
constexpr char kMixedCue[] =
    "FILE \"disc.bin\" BINARY\n"
    "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n    INDEX 01 00:00:10\n";

// Time that passes only when the drive sleeps.
class StepClock final : public vdrive::Clock {
  public:
    std::int64_t now_us() override { return now; }
    void sleep_us(std::int64_t us) override {
        slept.push_back(us);
        now += us;
    }
    std::int64_t now = 1000000;
    std::vector<std::int64_t> slept;
};

class ProfiledDrive : public testing::Test {
  protected:
    void open(const std::string& cue, const std::string& image, vdrive::DriveSetup setup) {
        files_.put("disc/disc.cue", cue);
        files_.put("disc/disc.bin", image);
        auto disc = std::make_shared<vdrive::Disc>();
        std::string why;
        ASSERT_TRUE(vdrive::open_disc(files_, "disc/disc.cue", *disc, why)) << why;
        setup.clock = &clock_;
        drive_ = std::make_unique<vdrive::Drive>(std::move(disc), "CDKIT0000001", std::move(setup));
    }
    void open_audio(const vdrive::Profile& profile, const std::string& damage = "") {
        open(kAudioCue, audio_image(), setup_of(profile, damage));
    }
    void open_mixed(const vdrive::Profile& profile) {
        open(kMixedCue, mixed_image(), setup_of(profile, ""));
    }
    static vdrive::DriveSetup setup_of(const vdrive::Profile& profile, const std::string& damage) {
        vdrive::DriveSetup setup;
        setup.profile = profile;
        std::string why;
        EXPECT_TRUE(vdrive::parse_damage(damage, setup.damage, why)) << why;
        return setup;
    }

    Answer run(const Bytes& cdb, std::uint32_t length = 65536) { return ask(*drive_, cdb, length); }

    platform::MemoryFiles files_;
    StepClock clock_;
    std::unique_ptr<vdrive::Drive> drive_;
};

// READ CD, CD-DA expected, the whole 2352 bytes.
Bytes read_audio(std::int32_t lba, std::uint32_t count = 1, std::uint8_t flags = 0xF8,
                 std::uint8_t subchannel = 0) {
    return read_cd(lba, count, flags, subchannel, 1);
}

vdrive::Profile with_offset(std::int32_t offset) {
    vdrive::Profile p;
    p.read_offset = offset;
    return p;
}

TEST_F(ProfiledDrive, Inquiry) {
    vdrive::Profile p;
    p.vendor = "PLEXTOR";
    p.product = "CD-R   PREMIUM";
    p.revision = "1.07";
    open_audio(p);
    expect_good(run({0x12, 0, 0, 0, 0xFF, 0}), std::string("\x05\x80\x05\x02\x1F\x00\x00\x00"
                                                           "PLEXTOR CD-R   PREMIUM  1.07",
                                                           36));
}

// The audio a read returns is the disc's stream from sample L * 588 - the
// offset on (a drive of offset +6 reads six samples early, and a ripper
// corrects it by reading six samples later): bytes of the sector before or after, of the next
// track, or of the lead-in and lead-out (zeros, here past the reach as well).
TEST_F(ProfiledDrive, ReadOffset) {
    struct Row {
        std::string name;
        std::int32_t offset;
        std::int32_t lba;
        std::string expected;
    };
    auto s = audio_sector;
    for (const Row& row : {
             Row{"none", 0, 5, s(5)},
             Row{"minus6", -6, 5, s(5).substr(24) + s(6).substr(0, 24)},
             Row{"minus6_across_the_track_boundary", -6, 9, s(9).substr(24) + s(10).substr(0, 24)},
             // 667 samples: a sector and 316 bytes.
             Row{"minus667", -667, 3, s(4).substr(316) + s(5).substr(0, 316)},
             Row{"minus667_into_the_lead_out", -667, 18,
                 s(19).substr(316) + std::string(316, '\0')},
             Row{"minus6_last_sector", -6, 19, s(19).substr(24) + std::string(24, '\0')},
             // +1164 samples early: two sectors less 48 bytes.
             Row{"plus1164_across_the_track_boundary", 1164, 11,
                 s(9).substr(48) + s(10).substr(0, 48)},
             Row{"plus1164_into_the_lead_in", 1164, 1,
                 std::string(2304, '\0') + s(0).substr(0, 48)},
             Row{"plus1164_first_sector", 1164, 0, std::string(2352, '\0')},
             Row{"plus1", 1, 10, s(9).substr(2348) + s(10).substr(0, 2348)},
         }) {
        SCOPED_TRACE(row.name);
        open_audio(with_offset(row.offset));
        expect_good(run(read_audio(row.lba)), row.expected);
        // Any sector type: audio all the same.
        expect_good(run(read_cd(row.lba, 1, 0x10)), row.expected);
    }
}

// The subchannel stays with the sector asked for; only the audio moves.
TEST_F(ProfiledDrive, OffsetLeavesSubchannel) {
    open_audio(vdrive::Profile{});
    std::string plain = run(read_audio(9, 1, 0xF8, 1)).data.substr(2352);
    open_audio(with_offset(-667));
    Answer shifted = run(read_audio(9, 1, 0xF8, 1));
    expect_good(shifted, audio_sector(10).substr(316) + audio_sector(11).substr(0, 316) + plain);
}

// How far into the lead-in and lead-out a read goes, and what it returns
// past that.
TEST_F(ProfiledDrive, Reach) {
    struct Row {
        std::string name;
        std::int32_t lead_in, lead_out;
        vdrive::PastReach past;
        std::int32_t lba, count;
        std::optional<std::string> expected;  // none: LBA out of range
    };
    const std::string zeros(2352, '\0');
    using vdrive::PastReach;
    for (const Row& row : {
             Row{"none_before", 0, 0, PastReach::error, -1, 1, std::nullopt},
             Row{"none_after", 0, 0, PastReach::error, 20, 1, std::nullopt},
             Row{"lead_out_reached", 0, 2, PastReach::error, 19, 3,
                 audio_sector(19) + zeros + zeros},
             Row{"past_the_lead_out", 0, 2, PastReach::error, 19, 4, std::nullopt},
             Row{"lead_in_reached", 3, 0, PastReach::error, -3, 4,
                 zeros + zeros + zeros + audio_sector(0)},
             Row{"past_the_lead_in", 3, 0, PastReach::error, -4, 1, std::nullopt},
             Row{"past_repeats_the_last", 0, 0, PastReach::repeat, 19, 3,
                 audio_sector(19) + audio_sector(19) + audio_sector(19)},
             Row{"past_repeats_the_first", 0, 0, PastReach::repeat, -2, 3,
                 audio_sector(0) + audio_sector(0) + audio_sector(0)},
             Row{"past_gives_zeros", 0, 0, PastReach::zeros, 19, 2, audio_sector(19) + zeros},
         }) {
        SCOPED_TRACE(row.name);
        vdrive::Profile p;
        p.lead_in_reach = row.lead_in;
        p.lead_out_reach = row.lead_out;
        p.past_reach = row.past;
        open_audio(p);
        Answer answer = run(read_audio(row.lba, static_cast<std::uint32_t>(row.count)));
        if (row.expected)
            expect_good(answer, *row.expected);
        else
            expect_check(answer, kLbaOutOfRange);
    }
}

// Q of the lead-out names track AA and counts from its start; the lead-in
// before track 1's pregap carries the TOC.
TEST_F(ProfiledDrive, OutsideTheDiscSubchannel) {
    vdrive::Profile p;
    p.lead_in_reach = 200;
    p.lead_out_reach = 5;
    open_audio(p);
    struct Row {
        std::string name;
        std::int32_t lba;
        std::string q;  // its first ten bytes
    };
    for (const Row& row : {
             Row{"lead_out_start", 20, std::string("\x01\xAA\x01\x00\x00\x00\x00\x00\x02\x20", 10)},
             Row{"lead_out_third", 22, std::string("\x01\xAA\x01\x00\x00\x02\x00\x00\x02\x22", 10)},
             // The lead-in: the TOC's points A0 (first track 1, disc type 00),
             // A1 (last track 2), A2 (the lead-out at 00:02:20), tracks 1 and 2,
             // three blocks each in turn, at a time that counts up to 99:59:74
             // (LBA -151) before the disc's 00:00:00.
             Row{"lead_in_a0", -165, std::string("\x01\x00\xA0\x99\x59\x60\x00\x01\x00\x00", 10)},
             Row{"lead_in_a1", -160, std::string("\x01\x00\xA1\x99\x59\x65\x00\x02\x00\x00", 10)},
             Row{"lead_in_a2", -157, std::string("\x01\x00\xA2\x99\x59\x68\x00\x00\x02\x20", 10)},
             Row{"lead_in_track_1", -154,
                 std::string("\x01\x00\x01\x99\x59\x71\x00\x00\x02\x00", 10)},
             Row{"lead_in_track_2", -151,
                 std::string("\x01\x00\x02\x99\x59\x74\x00\x00\x02\x10", 10)},
         }) {
        SCOPED_TRACE(row.name);
        Answer answer = run(read_audio(row.lba, 1, 0x00, 2));
        ASSERT_EQ(answer.data.size(), 16u);
        EXPECT_EQ(vdrive_test::hex(answer.data.substr(0, 10)), vdrive_test::hex(row.q));
        EXPECT_EQ(answer.data.substr(12), std::string(4, '\0'));
    }
}

// In the lead-in, R-W carries the CD-Text packs that READ TOC format 5
// gives, four to a block as 24 six-bit symbols each, in turn from block to
// block; track 1's pregap, in the program area, has none.
TEST_F(ProfiledDrive, CdTextInTheLeadIn) {
    vdrive::Profile p;
    p.lead_in_reach = 200;
    open(std::string("TITLE \"Songs\"\nPERFORMER \"The Band\"\n") + kAudioCue, audio_image(),
         setup_of(p, ""));
    std::string packs = run({0x43, 0, 5, 0, 0, 0, 0, 0x10, 0, 0}).data.substr(4);
    ASSERT_EQ(packs.size() % 18, 0u);
    std::int64_t count = static_cast<std::int64_t>(packs.size() / 18);
    ASSERT_GT(count, 4);
    // Four symbols make three bytes again.
    auto packs_of_block = [](const std::string& block) {
        std::string bytes;
        for (std::size_t i = 0; i < block.size(); i += 4) {
            std::uint32_t bits = 0;
            for (std::size_t k = 0; k < 4; ++k) bits = bits << 6 | (block[i + k] & 0x3F);
            for (int shift : {16, 8, 0}) bytes += static_cast<char>(bits >> shift);
        }
        return bytes;
    };
    for (std::int32_t lba : {-151, -152, -153, -200}) {
        SCOPED_TRACE(lba);
        std::string block = run(read_audio(lba, 1, 0x00, 1)).data;
        ASSERT_EQ(block.size(), 96u);
        std::string expected;
        std::int64_t first = (lba * 4 % count + count) % count;
        for (std::int64_t n = 0; n < 4; ++n)
            expected += packs.substr(static_cast<std::size_t>((first + n) % count) * 18, 18);
        EXPECT_EQ(vdrive_test::hex(packs_of_block(block)), vdrive_test::hex(expected));
    }
    std::string pregap = run(read_audio(-150, 1, 0x00, 1)).data;
    EXPECT_TRUE(std::none_of(pregap.begin(), pregap.end(), [](char b) { return (b & 0x3F) != 0; }));
}

// READ CD forms a profile leaves out are refused as a drive refuses them.
TEST_F(ProfiledDrive, ReadCdForms) {
    struct Row {
        std::string name;
        std::string c2;
        std::string subchannel;
        std::uint8_t flags;
        std::uint8_t selection;
        bool taken;
    };
    for (const Row& row : {
             Row{"c2_294_only_takes_294", "294", "raw q rw", 0xFA, 0, true},
             Row{"c2_294_only_refuses_296", "294", "raw q rw", 0xFC, 0, false},
             Row{"c2_296_only_refuses_294", "296", "raw q rw", 0xFA, 0, false},
             Row{"no_c2_refuses_294", "none", "raw q rw", 0xFA, 0, false},
             Row{"no_c2_takes_none", "none", "raw q rw", 0xF8, 0, true},
             Row{"q_only_refuses_raw", "294 296", "q", 0xF8, 1, false},
             Row{"q_only_takes_q", "294 296", "q", 0xF8, 2, true},
             Row{"raw_only_refuses_rw", "294 296", "raw", 0xF8, 4, false},
             Row{"no_subchannel_refuses_q", "294 296", "none", 0xF8, 2, false},
             Row{"no_subchannel_takes_none", "294 296", "none", 0xF8, 0, true},
         }) {
        SCOPED_TRACE(row.name);
        vdrive::Profile p;
        std::string why;
        ASSERT_TRUE(
            vdrive::parse_profile("c2 " + row.c2 + "\nsubchannel " + row.subchannel, p, why))
            << why;
        open_audio(p);
        Answer answer = run(read_audio(4, 1, row.flags, row.selection));
        if (row.taken)
            EXPECT_EQ(answer.status, 0x00);
        else
            expect_check(answer, kInvalidFieldInCdb);
    }
}

// A data sector read with expected type CD-DA: refused, as it is, or
// scrambled as the disc holds it; with the offset as audio is.
TEST_F(ProfiledDrive, DataAsAudio) {
    std::string raw = vdrive_test::raw_sector(5);
    std::string scrambled = raw;
    for (std::size_t i = 12; i < scrambled.size(); ++i)
        scrambled[i] = static_cast<char>(scrambled[i] ^ cd::scrambler_sequence()[i - 12]);
    struct Row {
        std::string name;
        vdrive::DataAsAudio as;
        std::int32_t offset;
        std::int32_t lba;
        std::optional<std::string> expected;
    };
    using vdrive::DataAsAudio;
    std::string raw6 = vdrive_test::raw_sector(6);
    for (const Row& row : {
             Row{"refused", DataAsAudio::refuse, 0, 5, std::nullopt},
             Row{"as_is", DataAsAudio::as_is, 0, 5, raw},
             Row{"scrambled", DataAsAudio::scrambled, 0, 5, scrambled},
             Row{"as_is_shifted", DataAsAudio::as_is, -6, 5, raw.substr(24) + raw6.substr(0, 24)},
             // The last data sector and the first audio one.
             Row{"scrambled_into_audio", DataAsAudio::scrambled, -6, 9,
                 [] {
                     std::string s = vdrive_test::raw_sector(9);
                     for (std::size_t i = 12; i < s.size(); ++i)
                         s[i] = static_cast<char>(s[i] ^ cd::scrambler_sequence()[i - 12]);
                     return s.substr(24) + audio_sector(10).substr(0, 24);
                 }()},
         }) {
        SCOPED_TRACE(row.name);
        vdrive::Profile p;
        p.data_as_audio = row.as;
        p.read_offset = row.offset;
        open_mixed(p);
        Answer answer = run(read_audio(row.lba));
        if (row.expected)
            expect_good(answer, *row.expected);
        else
            expect_check(answer, kIllegalModeForThisTrack);
        // Read as data, a data sector is as it is whatever the profile says.
        expect_good(run(read_cd(row.lba, 1, 0xF8, 0, 0)), vdrive_test::raw_sector(row.lba));
    }
}

// The scrambler's sequence begins as ECMA-130 annex B's register gives it,
// and scrambling twice gives the sector back.
TEST(Scrambler, Sequence) {
    const auto& sequence = cd::scrambler_sequence();
    EXPECT_EQ(
        vdrive_test::hex(std::string(sequence.begin(), sequence.begin() + 12)),
        vdrive_test::hex(std::string("\x01\x80\x00\x60\x00\x28\x00\x1E\x80\x08\x60\x06", 12)));
    std::string sector = vdrive_test::raw_sector(3);
    std::string twice = sector;
    auto* bytes = reinterpret_cast<std::uint8_t*>(twice.data());
    cd::scramble(bytes);
    EXPECT_EQ(twice.substr(0, 12), sector.substr(0, 12));  // the sync is left
    EXPECT_NE(twice, sector);
    cd::scramble(bytes);
    EXPECT_EQ(twice, sector);
}

// READ CDDA: its sub-codes, and refused by a drive without it.
TEST_F(ProfiledDrive, ReadCdda) {
    vdrive::Profile p;
    p.read_cdda = true;
    p.read_offset = -6;
    open_audio(p);
    std::string audio = audio_sector(7).substr(24) + audio_sector(8).substr(0, 24);
    std::string raw = run(read_audio(7, 1, 0x00, 1)).data;
    std::string q = run(read_audio(7, 1, 0x00, 2)).data.substr(0, 10);
    ASSERT_EQ(raw.size(), 96u);
    struct Row {
        std::string name;
        std::uint8_t code;
        std::optional<std::string> expected;
    };
    for (const Row& row : {
             Row{"audio", 0, audio},
             Row{"with_q", 1, audio + q + std::string(6, '\0')},
             Row{"with_raw_pw", 2, audio + raw},
             Row{"raw_pw_alone", 3, raw},
             Row{"unknown_sub_code", 4, std::nullopt},
         }) {
        SCOPED_TRACE(row.name);
        Answer answer = run({0xD8, 0, 0, 0, 0, 7, 0, 0, 0, 1, row.code, 0});
        if (row.expected)
            expect_good(answer, *row.expected);
        else
            expect_check(answer, kInvalidFieldInCdb);
    }
    expect_good(run({0xD8, 0, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0}),
                audio + audio_sector(8).substr(24) + audio_sector(9).substr(0, 24));
    open_audio(vdrive::Profile{});
    expect_check(run({0xD8, 0, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0}), kInvalidOperationCode);
}

// A speed cap: SET CD SPEED clamps to it, the capabilities page and GET
// PERFORMANCE say it, reads take as long as it says.
TEST_F(ProfiledDrive, SpeedCap) {
    vdrive::Profile p;
    p.speed_cap = 1764;  // 10x
    open_audio(p);
    auto page_speeds = [&] {
        std::string page = run({0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 0xFF, 0}).data.substr(8);
        return vdrive_test::hex(page.substr(8, 2) + page.substr(14, 2));
    };
    auto performance = [&] { return run({0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}).data; };
    EXPECT_EQ(page_speeds(), "06 E4 06 E4 ");
    struct Row {
        std::string name;
        std::uint16_t asked;
        std::string speeds;  // page 2A: the most, the current
    };
    for (const Row& row : {
             Row{"most", 0xFFFF, "06 E4 06 E4 "},
             Row{"below_the_cap", 706, "06 E4 02 C2 "},
             Row{"above_the_cap", 7056, "06 E4 06 E4 "},
         }) {
        SCOPED_TRACE(row.name);
        expect_good(run({0xBB, 0, static_cast<std::uint8_t>(row.asked >> 8),
                         static_cast<std::uint8_t>(row.asked), 0, 0, 0, 0, 0, 0, 0, 0}),
                    "");
        EXPECT_EQ(page_speeds(), row.speeds);
    }
    // At 4x (706 kB/s) 75 sectors take 75 * 2352 / 706 ms.
    expect_good(run({0xBB, 0, 0x02, 0xC2, 0, 0, 0, 0, 0, 0, 0, 0}), "");
    EXPECT_EQ(vdrive_test::hex(performance()),
              vdrive_test::hex(std::string("\x00\x00\x00\x14\x00\x00\x00\x00"
                                           "\x00\x00\x00\x00\x00\x00\x02\xC2"
                                           "\x00\x00\x00\x13\x00\x00\x02\xC2",
                                           24)));
    clock_.slept.clear();
    EXPECT_EQ(run(read_audio(0, 15)).status, 0x00);
    EXPECT_EQ(run(read_audio(0, 15)).status, 0x00);
    // The second read waits for the first to be done as well.
    EXPECT_EQ(clock_.slept, (std::vector<std::int64_t>{49971, 49971}));
    // The neutral drive neither paces nor knows GET PERFORMANCE.
    open_audio(vdrive::Profile{});
    clock_.slept.clear();
    EXPECT_EQ(run(read_audio(0, 15)).status, 0x00);
    EXPECT_TRUE(clock_.slept.empty());
    expect_check(run({0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}), kInvalidOperationCode);
}

// A sector unreadable until a given try: each read command that reaches it
// is a try, counted for that sector alone.
TEST_F(ProfiledDrive, UnreadableUntilATry) {
    open_audio(vdrive::Profile{}, "12 unreadable reads-on-try 3\n14 unreadable\n");
    struct Row {
        std::string name;
        std::int32_t lba, count;
        bool read;
    };
    for (const Row& row : {
             Row{"first_try", 12, 1, false},
             Row{"neighbour_reads", 11, 1, true},
             Row{"second_try_in_a_range", 10, 4, false},
             Row{"third_try", 12, 1, true},
             Row{"and_after", 12, 1, true},
             Row{"never", 14, 1, false},
             Row{"never_again", 14, 1, false},
         }) {
        SCOPED_TRACE(row.name);
        Answer answer = run(read_audio(row.lba, static_cast<std::uint32_t>(row.count)));
        if (row.read) {
            expect_good(answer, audio_sector(row.lba));
        } else {
            // The sectors before it came.
            expect_check(answer, kLecUncorrectable,
                         static_cast<std::size_t>(12 - std::min(row.lba, 12)) * 2352);
        }
    }
    // READ (10) tries as READ CD does; the audio sectors then end it.
    expect_check(run({0x28, 0, 0, 0, 0, 14, 0, 0, 1, 0}), kLecUncorrectable);
}

// Bad bytes come with their C2 bits: byte i at bit 7 - i % 8 of byte i / 8;
// the 296-byte form adds the OR of the 294 and a pad byte, before them or
// after as the profile says. With an offset the bits move with the bytes.
TEST_F(ProfiledDrive, C2FromTheDamageMap) {
    std::string bad = audio_sector(5);
    for (std::size_t i : {0u, 9u, 2351u}) bad[i] = static_cast<char>(~bad[i]);
    std::string c2(294, '\0');
    c2[0] = '\x80';
    c2[1] = '\x40';
    c2[293] = '\x01';
    // Bytes 0 and 9 of sector 5 stand at 2328 and 2337 of sector 4's read.
    std::string shifted_c2(294, '\0');
    shifted_c2[291] = '\x80';
    shifted_c2[292] = '\x40';
    struct Row {
        std::string name;
        std::int32_t offset;
        std::int32_t lba;
        std::uint8_t flags;
        std::string expected;
        bool block_error_last = false;
    };
    std::string clean_c2(294, '\0');
    for (const Row& row : {
             Row{"c2_294", 0, 5, 0xFA, bad + c2},
             Row{"c2_296", 0, 5, 0xFC, bad + std::string("\xC1\x00", 2) + c2},
             Row{"c2_296_block_error_last", 0, 5, 0xFC, bad + c2 + std::string("\xC1\x00", 2),
                 true},
             Row{"no_c2_asked", 0, 5, 0xF8, bad},
             Row{"clean_neighbour_296", 0, 6, 0xFC,
                 audio_sector(6) + std::string(2, '\0') + clean_c2},
             Row{"shifted", -6, 4, 0xFA,
                 audio_sector(4).substr(24) + bad.substr(0, 24) + shifted_c2},
         }) {
        SCOPED_TRACE(row.name);
        vdrive::Profile p = with_offset(row.offset);
        p.block_error_first = !row.block_error_last;
        open_audio(p, "5 bad-bytes 0 9 2351\n");
        expect_good(run(read_audio(row.lba, 1, row.flags)), row.expected);
    }
}

// A slow sector holds each read that reaches it, through the clock.
TEST_F(ProfiledDrive, SlowSectors) {
    open_audio(vdrive::Profile{}, "7 slow 250\n8..9 slow 40\n9 slow 5\n");
    struct Row {
        std::string name;
        std::int32_t lba, count;
        std::vector<std::int64_t> slept;
    };
    for (const Row& row : {
             Row{"untouched", 2, 3, {}},
             Row{"one", 7, 1, {250000}},
             Row{"range_adds_up", 6, 4, {335000}},
         }) {
        SCOPED_TRACE(row.name);
        clock_.slept.clear();
        expect_good(run(read_audio(row.lba, static_cast<std::uint32_t>(row.count))), [&] {
            std::string all;
            for (std::int32_t n = 0; n < row.count; ++n) all += audio_sector(row.lba + n);
            return all;
        }());
        EXPECT_EQ(clock_.slept, row.slept);
    }
}

TEST(ProfileText, Fields) {
    struct Row {
        std::string name;
        std::string text;
        vdrive::Profile expected;
    };
    vdrive::Profile plextor;
    plextor.vendor = "PLEXTOR";
    plextor.product = "CD-R   PREMIUM";
    plextor.revision = "1.07";
    plextor.read_offset = 30;
    vdrive::Profile far;
    far.read_offset = -1164;
    far.lead_in_reach = 4650;
    far.lead_out_reach = 100;
    far.past_reach = vdrive::PastReach::zeros;
    far.data_as_audio = vdrive::DataAsAudio::scrambled;
    vdrive::Profile forms;
    forms.c2_296 = false;
    forms.block_error_first = false;
    forms.raw_pw = false;
    forms.rw = false;
    forms.read_cdda = true;
    vdrive::Profile speeds;
    speeds.speed_cap = 7056;
    vdrive::Profile like = *vdrive::builtin_profile("plus6");
    like.read_offset = 0;
    for (const Row& row : {
             Row{"empty", "", vdrive::Profile{}},
             Row{"comments_and_blanks", "# a drive\n\n   # more\n", vdrive::Profile{}},
             Row{"identity",
                 "vendor PLEXTOR\nproduct \"CD-R   PREMIUM\"  # quoted keeps blanks\n"
                 "revision = 1.07\nread-offset +30\n",
                 plextor},
             Row{"reach",
                 "read-offset=-1164\nlead-in 4650\nlead-out = 100\npast-reach zeros\n"
                 "data-as-audio scrambled\n",
                 far},
             Row{"forms", "c2 294\nc2-block-error last\nsubchannel q\nread-cdda yes\n", forms},
             Row{"speed_in_x", "speed-cap 40x\n", speeds},
             Row{"speed_in_kb", "speed-cap 7056\r\n", speeds},
             Row{"like_a_builtin", "like plus6\nread-offset 0\n", like},
         }) {
        SCOPED_TRACE(row.name);
        vdrive::Profile p;
        std::string why;
        ASSERT_TRUE(vdrive::parse_profile(row.text, p, why)) << why;
        EXPECT_TRUE(p == row.expected);
    }
}

TEST(ProfileText, Refusals) {
    struct Row {
        std::string name;
        std::string text;
        std::string why;
    };
    for (const Row& row : {
             Row{"unknown_key", "\n\nbogus 1\n", "line 3: unknown key \"bogus\""},
             Row{"vendor_too_long", "vendor TOOLONGVENDOR", "line 1: vendor: at most 8 characters"},
             Row{"missing_value", "# x\nlead-in", "line 2: lead-in: a value is missing"},
             Row{"two_values", "revision 1 2", "line 1: revision: one value is expected"},
             Row{"offset_too_far", "read-offset 5881",
                 "line 1: read-offset: a whole number from -5880 to 5880 is expected"},
             Row{"offset_not_a_number", "read-offset 6s",
                 "line 1: read-offset: a whole number from -5880 to 5880 is expected"},
             Row{"lead_out_negative", "lead-out -1",
                 "line 1: lead-out: a whole number from 0 to 6750 is expected"},
             Row{"past_reach_word", "past-reach maybe",
                 "line 1: past-reach: one of error, repeat, zeros is expected"},
             Row{"c2_form", "c2 293", "line 1: c2: \"293\" is none of 294 296 none"},
             Row{"speed", "speed-cap fast",
                 "line 1: speed-cap: kilobytes a second (1 to 65534), Nx, or none is expected"},
             Row{"twice", "vendor A\nvendor B", "line 2: \"vendor\" is given twice"},
             Row{"like_late", "read-offset 6\nlike plain",
                 "line 2: \"like\" must come before every other key"},
             Row{"like_nothing", "like nothing",
                 "line 1: no built-in profile is named \"nothing\""},
             Row{"control_character", "product \"A\x01\"", "line 1: product: printable ASCII only"},
         }) {
        SCOPED_TRACE(row.name);
        vdrive::Profile p;
        std::string why;
        EXPECT_FALSE(vdrive::parse_profile(row.text, p, why));
        EXPECT_EQ(why, row.why);
    }
}

TEST(ProfileText, Builtins) {
    EXPECT_EQ(vdrive::builtin_profile_names(),
              (std::vector<std::string>{"plain", "plus6", "plus667-d8", "minus1164-far"}));
    EXPECT_TRUE(*vdrive::builtin_profile("plain") == vdrive::Profile{});
    EXPECT_EQ(vdrive::builtin_profile("plus667-d8")->read_offset, 667);
    EXPECT_TRUE(vdrive::builtin_profile("plus667-d8")->read_cdda);
    EXPECT_EQ(vdrive::builtin_profile("minus1164-far")->read_offset, -1164);
    EXPECT_EQ(vdrive::builtin_profile("nothing"), nullptr);
}

vdrive::C2Bits bits_at(std::initializer_list<std::size_t> offsets) {
    vdrive::C2Bits bits{};
    for (std::size_t i : offsets) vdrive::set_c2_bit(bits, i);
    return bits;
}

TEST(DamageText, Entries) {
    using vdrive::DamageKind;
    struct Row {
        std::string name;
        std::string text;
        std::vector<vdrive::Damage> entries;  // in order of first sector
        std::string formatted;
    };
    for (const Row& row : {
             Row{"unreadable",
                 "100 unreadable\n",
                 {{100, 100, DamageKind::unreadable}},
                 "100 unreadable\n"},
             Row{"until_a_try",
                 "-5..-1 unreadable reads-on-try 2 # lead-in",
                 {{-5, -1, DamageKind::unreadable, 2}},
                 "-5..-1 unreadable reads-on-try 2\n"},
             Row{"bad_bytes",
                 "7 bad-bytes 0 9 100..102",
                 {{7, 7, DamageKind::bad_bytes, 0, bits_at({0, 9, 100, 101, 102})}},
                 "7 bad-bytes 0 9 100..102\n"},
             Row{"spread",
                 "8 bad-bytes spread 4",
                 {{8, 8, DamageKind::bad_bytes, 0, bits_at({0, 588, 1176, 1764})}},
                 "8 bad-bytes 0 588 1176 1764\n"},
             Row{"slow_sorted",
                 "9..12 slow 250\n3 slow 1\n",
                 {{3, 3, DamageKind::slow, 0, {}, 1}, {9, 12, DamageKind::slow, 0, {}, 250}},
                 "3 slow 1\n9..12 slow 250\n"},
         }) {
        SCOPED_TRACE(row.name);
        vdrive::DamageMap map;
        std::string why;
        ASSERT_TRUE(vdrive::parse_damage(row.text, map, why)) << why;
        EXPECT_TRUE(map.entries == row.entries);
        EXPECT_EQ(vdrive::format_damage(map), row.formatted);
        vdrive::DamageMap again;
        ASSERT_TRUE(vdrive::parse_damage(row.formatted, again, why)) << why;
        EXPECT_TRUE(again == map);
    }
}

TEST(DamageText, Refusals) {
    struct Row {
        std::string name;
        std::string text;
        std::string why;
    };
    const std::string not_a_sector = "\" is no sector (-4650 to 450000) or range FIRST..LAST";
    for (const Row& row : {
             Row{"not_a_sector", "1 slow 3\nx unreadable", "line 2: \"x" + not_a_sector},
             Row{"range_backwards", "5..3 slow 1", "line 1: \"5..3" + not_a_sector},
             Row{"too_far", "450001 unreadable", "line 1: \"450001" + not_a_sector},
             Row{"nothing_after", "5",
                 "line 1: unreadable, bad-bytes or slow is expected after the sectors"},
             Row{"unknown_kind", "\n5 crumbly",
                 "line 2: \"crumbly\" is none of unreadable, bad-bytes, slow"},
             Row{"first_try", "5 unreadable reads-on-try 1",
                 "line 1: unreadable: only \"reads-on-try N\" (N from 2 to 1000) may follow"},
             Row{"byte_past_the_sector", "5 bad-bytes 2352",
                 "line 1: bad-bytes: \"2352\" is no byte offset (0 to 2351) or range FROM..TO"},
             Row{"no_bytes", "5 bad-bytes",
                 "line 1: bad-bytes: byte offsets or \"spread N\" are expected"},
             Row{"spread_none", "5 bad-bytes spread 0",
                 "line 1: bad-bytes spread: a count from 1 to 2352 is expected"},
             Row{"slow_without_time", "5 slow",
                 "line 1: slow: milliseconds from 1 to 60000 are expected"},
         }) {
        SCOPED_TRACE(row.name);
        vdrive::DamageMap map;
        std::string why;
        EXPECT_FALSE(vdrive::parse_damage(row.text, map, why));
        EXPECT_EQ(why, row.why);
    }
}

// Maps made from a C2 file and from eccsweep's report.
TEST(DamageText, Converters) {
    std::vector<std::uint8_t> pointers(3 * 294, 0);
    pointers[294 + 0] = 0x80;    // sector 1, byte 0
    pointers[294 + 293] = 0x03;  // and bytes 2350, 2351
    vdrive::DamageMap map;
    std::string why;
    ASSERT_TRUE(vdrive::damage_from_c2(pointers, 100, map, why)) << why;
    EXPECT_EQ(vdrive::format_damage(map), "101 bad-bytes 0 2350..2351\n");
    pointers.pop_back();
    EXPECT_FALSE(vdrive::damage_from_c2(pointers, 0, map, why));
    EXPECT_EQ(why, "is no whole number of 294-byte C2 records");

    const std::string report =
        "{\"images\": [\"disc.bin\"],\n \"sectors\": [\n"
        "  {\"lba\": 16, \"msf\": \"00:02:16\", \"track\": 1, \"mode\": \"Mode 1\", "
        "\"verdict\": \"repaired\", \"changed\": 3, \"source\": 0},\n"
        "  {\"lba\": 17, \"msf\": \"00:02:17\", \"track\": 1, \"mode\": \"Mode 1\", "
        "\"verdict\": \"good\", \"changed\": 0, \"source\": 0},\n"
        "  {\"lba\": 20, \"msf\": \"00:02:20\", \"track\": 1, \"mode\": \"Mode 1\", "
        "\"verdict\": \"uncorrectable\", \"changed\": 0, \"source\": 0, \"why\": \"x\"}\n"
        " ],\n \"summary\": {\"sectors\": 3},\n \"written\": [],\n \"status\": 1}\n";
    ASSERT_TRUE(vdrive::damage_from_sweep_report(report, map, why)) << why;
    EXPECT_EQ(vdrive::format_damage(map), "16 bad-bytes 0 784 1568\n20 unreadable\n");
    EXPECT_FALSE(vdrive::damage_from_sweep_report("{}", map, why));
    EXPECT_EQ(why, "is no eccsweep report (no \"sectors\" list)");
}

// The profile and the damage map beside an image, and names given.
TEST(DriveSetup, BesideTheImage) {
    EXPECT_EQ(vdrive::beside_image("dir/disc.cue", ".profile"), "dir/disc.profile");
    EXPECT_EQ(vdrive::beside_image("./disc", ".damage"), "./disc.damage");
    EXPECT_EQ(vdrive::beside_image("a.b/disc", ".damage"), "a.b/disc.damage");
    struct Row {
        std::string name;
        harness::Files files;
        std::optional<std::string> why;
        std::int32_t offset;
        std::size_t damaged;
    };
    for (const Row& row : {
             Row{"nothing", {}, std::nullopt, 0, 0},
             Row{"profile", {{"disc.profile", "read-offset 6\n"}}, std::nullopt, 6, 0},
             Row{"both",
                 {{"disc.profile", "like plus667-d8\n"},
                  {"disc.damage", "1 unreadable\n2 slow 1\n"}},
                 std::nullopt,
                 667,
                 2},
             Row{"bad_profile",
                 {{"disc.profile", "read-offset 6\nspeed\n"}},
                 "has beside it d/disc.profile, line 2: unknown key \"speed\"",
                 0,
                 0},
             Row{"bad_damage",
                 {{"disc.damage", "1 unreadable\n2 slow 0\n"}},
                 "has beside it d/disc.damage, line 2: slow: milliseconds from 1 to 60000 are "
                 "expected",
                 0,
                 0},
         }) {
        SCOPED_TRACE(row.name);
        platform::MemoryFiles files;
        for (const auto& [name, bytes] : row.files) files.put("d/" + name, bytes);
        vdrive::DriveSetup setup;
        std::string why;
        bool ok = vdrive::find_setup_beside(files, "d/disc.cue", setup, why);
        EXPECT_EQ(ok, !row.why);
        if (row.why) {
            EXPECT_EQ(why, *row.why);
            continue;
        }
        EXPECT_EQ(setup.profile.read_offset, row.offset);
        EXPECT_EQ(setup.damage.entries.size(), row.damaged);
    }
    platform::MemoryFiles files;
    vdrive::Profile p;
    std::string why;
    ASSERT_TRUE(vdrive::load_profile(files, "minus1164-far", p, why)) << why;
    EXPECT_EQ(p.read_offset, -1164);
    EXPECT_FALSE(vdrive::load_profile(files, "no/such.profile", p, why));
    EXPECT_EQ(why, "no/such.profile cannot be opened for reading");
    files.put("x.c2", std::string(294, '\0') + std::string(1, '\x80') + std::string(293, '\0'));
    vdrive::DamageMap map;
    ASSERT_TRUE(vdrive::load_damage(files, "x.c2", map, why)) << why;
    EXPECT_EQ(vdrive::format_damage(map), "1 bad-bytes 0\n");
}

// The neutral drive knows neither READ CDDA nor GET PERFORMANCE, as before
// there were profiles: unknown, they leave a pending unit attention and an
// open tray to the next command.
TEST_F(ProfiledDrive, CommandsOnlySomeDrivesHave) {
    const std::string kMediumMayHaveChanged = sense_of(0x06, 0x28);
    const std::string kTrayOpen = sense_of(0x02, 0x3A, 0x02);
    struct Row {
        std::string name;
        Bytes cdb;
    };
    for (const Row& row : {
             Row{"read_cdda", {0xD8, 0, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0}},
             Row{"get_performance", {0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
         }) {
        SCOPED_TRACE(row.name);
        open_audio(vdrive::Profile{});
        ASSERT_TRUE(drive_->eject());
        expect_check(run(row.cdb), kInvalidOperationCode);
        expect_check(run({0x00, 0, 0, 0, 0, 0}), kTrayOpen);
        ASSERT_TRUE(drive_->load());
        expect_check(run(row.cdb), kInvalidOperationCode);
        expect_check(run({0x00, 0, 0, 0, 0, 0}), kMediumMayHaveChanged);
    }
}

// A drive that repeats past its reach answers a read of as many sectors as
// the host may ask for with what fits its buffer, and takes the time of the
// sectors it read, not of those asked for.
TEST_F(ProfiledDrive, HugeReadsPastTheReach) {
    vdrive::Profile p;
    p.past_reach = vdrive::PastReach::repeat;
    p.read_cdda = true;
    p.speed_cap = 1764;
    open_audio(p);
    const std::string four =
        audio_sector(18) + audio_sector(19) + audio_sector(19) + audio_sector(19);
    struct Row {
        std::string name;
        Bytes cdb;
        std::string expected;
        std::int64_t slept;  // at 10x
    };
    for (const Row& row : {
             // The four that fit, 18 to 21.
             Row{"read_cd", read_audio(18, 0xFFFFFF), four, 5333},
             Row{"read_cdda", {0xD8, 0, 0, 0, 0, 18, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, four, 5333},
             // Blocks of no bytes: 18 and 19, then nothing past the disc.
             Row{"nothing_selected", read_audio(18, 0xFFFFFF, 0x00), "", 2666},
         }) {
        SCOPED_TRACE(row.name);
        clock_.slept.clear();
        expect_good(run(row.cdb, 4 * 2352), row.expected);
        EXPECT_EQ(clock_.slept, (std::vector<std::int64_t>{row.slept}));
    }
}

// What the drive says it can do follows the READ CD forms it takes: page
// 2A's byte 5 (R-W 0x0C, C2 pointers 0x10) and the CD read feature's C2 bit.
TEST_F(ProfiledDrive, CapabilitiesFollowTheProfile) {
    struct Row {
        std::string name;
        std::string text;
        std::uint8_t page_byte_5;
        std::uint8_t cd_read_flags;
    };
    for (const Row& row : {
             Row{"every_form", "", 0x7F, 0x02},
             Row{"one_c2_form", "c2 296", 0x7F, 0x02},
             Row{"no_c2", "c2 none", 0x6F, 0x00},
             Row{"no_rw", "subchannel raw q", 0x73, 0x02},
         }) {
        SCOPED_TRACE(row.name);
        vdrive::Profile p;
        std::string why;
        ASSERT_TRUE(vdrive::parse_profile(row.text, p, why)) << why;
        open_audio(p);
        std::string page = run({0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 0xFF, 0}).data;
        ASSERT_GT(page.size(), 13u);
        EXPECT_EQ(static_cast<std::uint8_t>(page[8 + 5]), row.page_byte_5);
        std::string feature = run({0x46, 0x02, 0x00, 0x1E, 0, 0, 0, 0x00, 0xFF, 0}).data;
        ASSERT_EQ(feature.size(), 16u);
        EXPECT_EQ(vdrive_test::hex(feature.substr(8, 4)), "00 1E 05 04 ");
        EXPECT_EQ(static_cast<std::uint8_t>(feature[12]), row.cd_read_flags);
    }
}

// READ CD MSF reaches the lead-in as READ CD does: 00:00:00 is LBA -150.
TEST_F(ProfiledDrive, ReadCdMsfIntoTheLeadIn) {
    const std::string zeros(2352, '\0');
    struct Row {
        std::string name;
        std::int32_t reach;
        Bytes cdb;
        std::optional<std::string> expected;
    };
    for (const Row& row : {
             Row{"none", 0, {0xB9, 0x04, 0, 0, 1, 74, 0, 2, 1, 0xF8, 0, 0}, std::nullopt},
             Row{"last_of_the_lead_in",
                 1,
                 {0xB9, 0x04, 0, 0, 1, 74, 0, 2, 1, 0xF8, 0, 0},
                 zeros + audio_sector(0)},
             Row{"its_start", 150, {0xB9, 0x04, 0, 0, 0, 0, 0, 0, 1, 0xF8, 0, 0}, zeros},
             Row{"before_its_start",
                 149,
                 {0xB9, 0x04, 0, 0, 0, 0, 0, 0, 1, 0xF8, 0, 0},
                 std::nullopt},
         }) {
        SCOPED_TRACE(row.name);
        vdrive::Profile p;
        p.lead_in_reach = row.reach;
        open_audio(p);
        Answer answer = run(row.cdb);
        if (row.expected)
            expect_good(answer, *row.expected);
        else
            expect_check(answer, kLbaOutOfRange);
    }
}

}  // namespace
