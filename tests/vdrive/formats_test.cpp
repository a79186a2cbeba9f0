// The mixed-mode disc in every format the drive serves gives the same
// answers to the command sequences real hosts send; some of those answers
// checked byte for byte against the layouts hosts expect; and the drive's
// own answers, written out as a cue sheet, a .bin and a .sub, serve again
// the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness/process.h"
#include "tests/vdrive/burner_images.h"
#include "tests/vdrive/drive_answers.h"
#include "tests/vdrive/mixed_disc.h"
#include "tests/vdrive/test_images.h"
#include "vdrive/drive.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using vdrive_test::Mixed;

struct Answer {
    std::uint8_t status = 0;
    std::string data;
    std::string sense;
    bool operator==(const Answer&) const = default;
};

using vdrive_test::hex;

std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << "status " << int{a.status} << " sense " << hex(a.sense.substr(0, 14)) << " data "
              << hex(a.data.substr(0, 64)) << (a.data.size() > 64 ? "..." : "");
}

class Served {
  public:
    Served(const harness::Files& files, const std::string& open) {
        platform::MemoryFiles memory = vdrive_test::in_memory(files);
        auto disc = std::make_shared<vdrive::Disc>();
        std::string why;
        ok_ = vdrive::open_disc(memory, "disc/" + open, *disc, why);
        why_ = why;
        if (ok_) drive_ = std::make_unique<vdrive::Drive>(std::move(disc));
    }
    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }
    vdrive::Drive& drive() { return *drive_; }

    Answer run(const Bytes& cdb, std::uint32_t length = 65536, const Bytes& out = {}) {
        std::vector<std::uint8_t> data(length, 0xAA);
        scsi::Command command{cdb,
                              out.empty() ? scsi::Direction::in : scsi::Direction::out,
                              {data.data(), out.empty() ? length : 0},
                              out};
        scsi::Outcome reply = drive_->execute(command);
        return {
            reply.status, std::string(reinterpret_cast<char*>(data.data()), reply.transferred),
            std::string(reinterpret_cast<const char*>(reply.sense.data()), scsi::kFixedSenseSize)};
    }

  private:
    bool ok_ = false;
    std::string why_;
    std::unique_ptr<vdrive::Drive> drive_;
};

using vdrive_test::read_cd;

struct Step {
    const char* name;
    Bytes cdb;
    std::uint32_t length = 65536;
    Bytes out = {};
};

// What hosts send, in the order they send it: the kernel's sr driver and
// cdrom layer on attach, udev's cdrom_id, cdrdao read-cd, cdparanoia,
// cd-info, readom -clone; then the tray, its lock and a medium change.
const std::vector<Step>& host_sequence() {
    static const std::vector<Step> steps = {
        // sr: attach.
        {"sr_test_unit_ready", {0x00, 0, 0, 0, 0, 0}},
        {"sr_inquiry", {0x12, 0, 0, 0, 36, 0}},
        {"sr_capabilities_page", {0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 128, 0}},
        {"sr_read_capacity", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"cdrom_get_configuration_header", {0x46, 0x02, 0, 0, 0, 0, 0, 0, 8, 0}},
        {"cdrom_event_status", {0x4A, 0x01, 0, 0, 0x10, 0, 0, 0, 8, 0}},
        // cdrom_id.
        {"cdrom_id_inquiry", {0x12, 0, 0, 0, 36, 0}},
        {"cdrom_id_configuration", {0x46, 0, 0, 0, 0, 0, 0, 0x08, 0, 0}},
        {"cdrom_id_toc_header", {0x43, 0, 0, 0, 0, 0, 1, 0, 12, 0}},
        {"cdrom_id_toc", {0x43, 0, 0, 0, 0, 0, 1, 0x03, 0x24, 0}},
        {"cdrom_id_sessions", {0x43, 0, 1, 0, 0, 0, 0, 0, 12, 0}},
        {"cdrom_id_disc_information", {0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}},
        {"cdrom_id_lock", {0x1E, 0, 0, 0, 1, 0}},
        {"cdrom_id_unlock", {0x1E, 0, 0, 0, 0, 0}},
        // cdrdao read-cd.
        {"cdrdao_capabilities", {0x5A, 0x08, 0x2A, 0, 0, 0, 0, 0, 0xFF, 0}},
        {"cdrdao_disc_information", {0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}},
        {"cdrdao_toc_msf", {0x43, 0x02, 0, 0, 0, 0, 0, 0x03, 0x24, 0}},
        {"cdrdao_sessions", {0x43, 0, 1, 0, 0, 0, 0, 0, 12, 0}},
        {"cdrdao_full_toc", {0x43, 0x02, 2, 0, 0, 0, 1, 0x03, 0x24, 0}},
        {"cdrdao_atip", {0x43, 0x02, 4, 0, 0, 0, 0, 0x03, 0x24, 0}},
        {"cdrdao_probe_raw_pw", read_cd(0, 1, 0xF8, 1)},
        {"cdrdao_probe_formatted_q", read_cd(0, 1, 0xF8, 2)},
        {"cdrdao_probe_rw", read_cd(0, 1, 0xF8, 4)},
        {"cdrdao_catalog", {0x42, 0, 0x40, 2, 0, 0, 0, 0, 24, 0}},
        {"cdrdao_isrc_track_3", {0x42, 0, 0x40, 3, 0, 0, 3, 0, 24, 0}},
        {"cdrdao_isrc_track_1", {0x42, 0, 0x40, 3, 0, 0, 1, 0, 24, 0}},
        {"cdrdao_read_data", read_cd(0, 8, 0xF8, 1)},
        {"cdrdao_read_across_the_data_audio_boundary", read_cd(36, 8, 0xF8, 1)},
        {"cdrdao_read_pregap_and_index_one", read_cd(185, 10, 0xF8, 1)},
        {"cdrdao_read_catalog_frame", read_cd(125, 1, 0xF8, 2)},
        {"cdrdao_read_isrc_frame", read_cd(275, 1, 0xF8, 2)},
        // cdparanoia: the TOC a track at a time, then CD-DA.
        {"paranoia_toc_track_1", {0x43, 0, 0, 0, 0, 0, 1, 0, 12, 0}},
        {"paranoia_toc_track_2", {0x43, 0, 0, 0, 0, 0, 2, 0, 12, 0}},
        {"paranoia_toc_track_3", {0x43, 0, 0, 0, 0, 0, 3, 0, 12, 0}},
        {"paranoia_toc_lead_out", {0x43, 0, 0, 0, 0, 0, 0xAA, 0, 12, 0}},
        {"paranoia_read_cdda", read_cd(190, 13, 0x10, 0, 1)},
        {"paranoia_cdda_of_data", read_cd(10, 1, 0x10, 0, 1)},
        {"paranoia_mode1_of_audio", read_cd(200, 1, 0x10, 0, 2)},
        // cd-info.
        {"cd_info_full_toc", {0x43, 0x02, 2, 0, 0, 0, 0, 0x03, 0x24, 0}},
        {"cd_info_cd_text", {0x43, 0x02, 5, 0, 0, 0, 0, 0x03, 0x24, 0}},
        {"cd_info_audio_page", {0x5A, 0, 0x0E, 0, 0, 0, 0, 0, 0xFF, 0}},
        {"cd_info_position", {0x42, 0x02, 0x40, 1, 0, 0, 0, 0, 16, 0}},
        {"cd_info_track_information_2", {0x52, 0x01, 0, 0, 0, 2, 0, 0, 36, 0}},
        {"cd_info_track_information_by_lba", {0x52, 0x00, 0, 0, 0x01, 0x00, 0, 0, 36, 0}},
        // readom -clone.
        {"readom_error_recovery", {0x1A, 0, 0x01, 0, 0xFF, 0}},
        {"readom_select_error_recovery",
         {0x55, 0x10, 0, 0, 0, 0, 0, 0, 20, 0},
         0,
         {0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x0A, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"readom_error_recovery_again", {0x5A, 0, 0x01, 0, 0, 0, 0, 0, 0xFF, 0}},
        {"readom_clone_read", read_cd(278, 2, 0xF8, 1)},
        {"readom_read_beyond", read_cd(279, 2, 0xF8, 1)},
        // Blocks of user data.
        {"read_10_data", {0x28, 0, 0, 0, 0, 5, 0, 0, 2, 0}},
        {"read_12_data", {0xA8, 0, 0, 0, 0, 38, 0, 0, 0, 2, 0, 0}},
        {"read_10_of_audio", {0x28, 0, 0, 0, 0, 200, 0, 0, 1, 0}},
        {"seek", {0x2B, 0, 0, 0, 0, 100, 0, 0, 0, 0}},
        {"request_sense_after_an_error", {0x03, 0, 0, 0, 18, 0}},
        {"mechanism_status", {0xBD, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0}},
        {"set_cd_speed", {0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}},
        {"all_mode_pages", {0x1A, 0, 0x3F, 0, 0xFF, 0}},
        {"saved_mode_pages", {0x1A, 0, 0xFF, 0, 0xFF, 0}},
        // The tray: locked, refused; unlocked, out; back in, a medium change.
        {"prevent_removal", {0x1E, 0, 0, 0, 1, 0}},
        {"eject_while_locked", {0x1B, 0, 0, 0, 0x02, 0}},
        {"allow_removal", {0x1E, 0, 0, 0, 0, 0}},
        {"eject", {0x1B, 0, 0, 0, 0x02, 0}},
        {"ready_with_the_tray_out", {0x00, 0, 0, 0, 0, 0}},
        {"event_with_the_tray_out", {0x4A, 0x01, 0, 0, 0x10, 0, 0, 0, 8, 0}},
        {"load", {0x1B, 0, 0, 0, 0x03, 0}},
        {"medium_changed", {0x00, 0, 0, 0, 0, 0}},
        {"ready_again", {0x00, 0, 0, 0, 0, 0}},
        {"new_medium_event", {0x4A, 0x01, 0, 0, 0x10, 0, 0, 0, 8, 0}},
        {"no_event_now", {0x4A, 0x01, 0, 0, 0x10, 0, 0, 0, 8, 0}},
    };
    return steps;
}

std::vector<Answer> answers_of(Served& served) {
    std::vector<Answer> answers;
    for (const Step& step : host_sequence())
        answers.push_back(served.run(step.cdb, step.length, step.out));
    return answers;
}

// The raw P-W of every sector, as the drive serves the cue sheet.
std::string served_blocks() {
    Served cue(vdrive_test::mixed_cue(), "disc.cue");
    std::string blocks;
    for (std::int32_t lba = 0; lba < Mixed::kSectors; ++lba)
        blocks += cue.run(read_cd(lba, 1, 0x00, 1)).data;
    return blocks;
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

using vdrive_test::kNoSense;
using vdrive_test::sense_of;

// The answers that matter most, byte for byte, as the layouts of the
// commands give them.
TEST(MixedDisc, AnswersLaidOutAsHostsExpect) {
    Served served(vdrive_test::mixed_cue(), "disc.cue");
    ASSERT_TRUE(served.ok()) << served.why();
    struct Row {
        const char* name;
        Bytes cdb;
        std::string data;
        std::string sense = kNoSense;
    };
    const Row rows[] = {
        {"toc_by_lba",
         {0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0},
         bytes({0x00, 0x22, 1, 3,    0, 0x14, 1, 0, 0, 0,    0, 0,    0,    0x11, 2, 0, 0, 0,
                0,    0xBE, 0, 0x10, 3, 0,    0, 0, 0, 0xDC, 0, 0x10, 0xAA, 0,    0, 0, 1, 0x18})},
        {"toc_msf_from_track_2",
         {0x43, 0x02, 0, 0, 0, 0, 2, 0x03, 0x24, 0},
         bytes({0x00, 0x1A, 1, 3, 0, 0x11, 2, 0,    0,    0, 4, 40, 0, 0x10,
                3,    0,    0, 0, 4, 70,   0, 0x10, 0xAA, 0, 0, 0,  5, 55})},
        {"toc_twelve_bytes",
         {0x43, 0, 0, 0, 0, 0, 0, 0, 12, 0},
         bytes({0x00, 0x22, 1, 3, 0, 0x14, 1, 0, 0, 0, 0, 0})},
        {"sessions",
         {0x43, 0, 1, 0, 0, 0, 0, 0, 12, 0},
         bytes({0x00, 0x0A, 1, 1, 0, 0x14, 1, 0, 0, 0, 0, 0})},
        {"full_toc",
         {0x43, 0x02, 2, 0, 0, 0, 0, 0x03, 0x24, 0},
         bytes({0x00, 0x44, 1, 1,                              //
                1,    0x14, 0, 0xA0, 0, 0, 0, 0, 1, 0x00, 0,   // first track 1, CD-ROM
                1,    0x10, 0, 0xA1, 0, 0, 0, 0, 3, 0,    0,   // last track 3
                1,    0x10, 0, 0xA2, 0, 0, 0, 0, 0, 5,    55,  // lead-out 00:05:55
                1,    0x14, 0, 0x01, 0, 0, 0, 0, 0, 2,    0,   //
                1,    0x11, 0, 0x02, 0, 0, 0, 0, 0, 4,    40,  //
                1,    0x10, 0, 0x03, 0, 0, 0, 0, 0, 4,    70})},
        {"disc_information",
         {0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0},
         bytes({0x00, 0x20, 0x0E, 1,    1,    1,    3,    0x20, 0x00, 0, 0, 0, 0, 0, 0, 0, 0xFF,
                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0})},
        {"track_2_information",
         {0x52, 0x01, 0, 0, 0, 2, 0, 0, 36, 0},
         bytes({0x00, 0x22, 2, 1, 0, 0x01, 0x0F, 0, 0, 0,  0, 190, 0, 0,   0, 0, 0, 0,
                0,    0,    0, 0, 0, 0,    0,    0, 0, 30, 0, 0,   0, 219, 0, 0, 0, 0})},
        {"catalog",
         {0x42, 0, 0x40, 2, 0, 0, 0, 0, 24, 0},
         bytes({0, 0x15, 0, 20, 2, 0, 0, 0, 0x80}) + "0123456789012" + std::string(2, '\0')},
        {"isrc",
         {0x42, 0, 0x40, 3, 0, 0, 3, 0, 24, 0},
         bytes({0, 0x15, 0, 20, 3, 0x10, 3, 0, 0x80}) + "USABC0012345" + std::string(3, '\0')},
        {"pregap_q_counts_down", read_cd(189, 1, 0, 2),
         bytes({0x11, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x04, 0x39}) +
             served.run(read_cd(189, 1, 0, 2)).data.substr(10, 2) + std::string(4, '\0')},
        {"index_two_q", read_cd(205, 1, 0, 2),
         bytes({0x11, 0x02, 0x02, 0x00, 0x00, 0x15, 0x00, 0x00, 0x04, 0x55}) +
             served.run(read_cd(205, 1, 0, 2)).data.substr(10, 2) + std::string(4, '\0')},
        {"catalog_frame_q", read_cd(125, 1, 0, 2),
         bytes({0x12, 0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x20, 0x00, 0x50}) +
             served.run(read_cd(125, 1, 0, 2)).data.substr(10, 2) + std::string(4, '\0')},
        {"isrc_frame_q",  // U S A B C: 0x25 0x23 0x11 0x12 0x13 in six bits each
         read_cd(275, 1, 0, 2),
         bytes({0x03, 0x96, 0x34, 0x52, 0x4C, 0x00, 0x12, 0x34, 0x50, 0x50}) +
             served.run(read_cd(275, 1, 0, 2)).data.substr(10, 2) + std::string(4, '\0')},
        {"eject_while_locked_after_prevent", {0x1E, 0, 0, 0, 1, 0}, ""},
        {"locked_tray_refuses", {0x1B, 0, 0, 0, 2, 0}, "", sense_of(0x02, 0x53, 0x02)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Answer answer = served.run(row.cdb);
        EXPECT_EQ(hex(answer.sense), hex(row.sense));
        EXPECT_EQ(hex(answer.data), hex(row.data));
    }
}

// Every Q the drive makes up holds its CRC; P is set exactly in the pregap.
TEST(MixedDisc, MadeUpSubchannelHoldsTogether) {
    std::string blocks = served_blocks();
    for (std::int32_t lba = 0; lba < Mixed::kSectors; ++lba) {
        SCOPED_TRACE(lba);
        std::string block = blocks.substr(static_cast<std::size_t>(lba) * 96, 96);
        std::string p = vdrive_test::channel_of(block, 0);
        bool pregap = lba >= Mixed::kTrack2Start && lba < Mixed::kTrack2First;
        EXPECT_EQ(p, std::string(12, pregap ? '\xFF' : '\0'));
        std::string q = vdrive_test::channel_of(block, 1);
        unsigned crc = 0;
        for (unsigned char byte : q)
            for (int bit = 7; bit >= 0; --bit) {
                bool top = ((crc >> 15) ^ (byte >> bit)) & 1;
                crc = (crc << 1) & 0xFFFF;
                if (top) crc ^= 0x1021;
            }
        EXPECT_EQ(crc, 0x1D0Fu) << "the CRC over Q and its stored CRC: the residue of a good Q";
    }
}

struct Format {
    const char* name;
    harness::Files (*files)(const std::string& blocks);
    const char* open;
};

void PrintTo(const Format& format, std::ostream* os) {
    *os << format.name;
}

class SameAnswers : public testing::TestWithParam<Format> {};

TEST_P(SameAnswers, AsTheCueSheet) {
    Served cue(vdrive_test::mixed_cue(), "disc.cue");
    ASSERT_TRUE(cue.ok()) << cue.why();
    std::vector<Answer> expected = answers_of(cue);
    Served served(GetParam().files(served_blocks()), GetParam().open);
    ASSERT_TRUE(served.ok()) << served.why();
    std::vector<Answer> answers = answers_of(served);
    for (std::size_t i = 0; i < host_sequence().size(); ++i)
        EXPECT_EQ(answers[i], expected[i]) << host_sequence()[i].name;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SameAnswers,
    testing::Values(
        Format{"cue_in_three_files",
               [](const std::string&) { return vdrive_test::mixed_cue_in_three_files(); },
               "disc.cue"},
        Format{"cue_with_pregap_command",
               [](const std::string&) { return vdrive_test::mixed_cue_with_pregap_command(); },
               "disc.cue"},
        Format{"clonecd", vdrive_test::mixed_clonecd, "disc.ccd"},
        Format{"cdrdao_rw_raw", vdrive_test::mixed_cdrdao, "disc.toc"},
        Format{"nero_v2_with_subchannel",
               [](const std::string& blocks) {
                   return vdrive_test::nrg_image(vdrive_test::mixed_burn_disc(blocks),
                                                 {2, false, vdrive_test::Stored::with_subchannel});
               },
               "disc.nrg"},
        Format{"nero_v1_user_data",
               [](const std::string&) {
                   return vdrive_test::nrg_image(vdrive_test::mixed_burn_disc(""),
                                                 {1, false, vdrive_test::Stored::cooked});
               },
               "disc.nrg"}),
    [](const testing::TestParamInfo<Format>& info) { return info.param.name; });

// The drive's answers written out as a cue sheet with its .bin and .sub, as a
// dumping program would, serve again the same answers.
TEST(MixedDisc, RoundTripThroughACueSheet) {
    Served original(vdrive_test::mixed_cue(), "disc.cue");
    ASSERT_TRUE(original.ok()) << original.why();
    std::vector<Answer> expected = answers_of(original);

    Served source(vdrive_test::mixed_cue(), "disc.cue");
    std::string bin, sub;
    for (std::int32_t lba = 0; lba < Mixed::kSectors; ++lba) {
        std::string block = source.run(read_cd(lba, 1, 0xF8, 1)).data;
        ASSERT_EQ(block.size(), 2448u);
        bin += block.substr(0, 2352);
        sub += block.substr(2352);
    }
    // The sheet from what the drive tells: the TOC, each track's control and
    // mode, where Q starts each track and each index, the catalogue and ISRCs.
    std::string toc = source.run({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}).data;
    std::string catalog = source.run({0x42, 0, 0x40, 2, 0, 0, 0, 0, 24, 0}).data.substr(9, 13);
    std::string sheet = "CATALOG " + catalog + "\nFILE \"dump.bin\" BINARY\n";
    int tracks = static_cast<unsigned char>(toc[3]);
    for (int t = 1; t <= tracks; ++t) {
        auto control = static_cast<unsigned char>(toc[4 + 8 * (t - 1) + 1]) & 0x0F;
        char line[64];
        std::snprintf(line, sizeof line, "  TRACK %02d %s\n", t,
                      (control & 4) ? "MODE1/2352" : "AUDIO");
        sheet += line;
        if (control & 1) sheet += "    FLAGS PRE\n";
        std::string isrc =
            source.run({0x42, 0, 0x40, 3, 0, 0, static_cast<std::uint8_t>(t), 0, 24, 0}).data;
        if (isrc[8] & 0x80) sheet += "    ISRC " + isrc.substr(9, 12) + "\n";
        int last_index = -1;
        for (std::int32_t lba = 0; lba < Mixed::kSectors; ++lba) {
            std::string q =
                vdrive_test::channel_of(sub.substr(static_cast<std::size_t>(lba) * 96, 96), 1);
            if ((q[0] & 0x0F) != 1 || q[1] != static_cast<char>(t / 10 * 16 + t % 10)) continue;
            int index = static_cast<unsigned char>(q[2]);
            if (index <= last_index) continue;
            last_index = index;
            std::snprintf(line, sizeof line, "    INDEX %02d %02d:%02d:%02d\n", index, lba / 4500,
                          lba / 75 % 60, lba % 75);
            sheet += line;
        }
    }
    Served dump({{"dump.bin", bin}, {"dump.sub", sub}, {"dump.cue", sheet}}, "dump.cue");
    ASSERT_TRUE(dump.ok()) << dump.why() << "\n" << sheet;
    std::vector<Answer> answers = answers_of(dump);
    for (std::size_t i = 0; i < host_sequence().size(); ++i)
        EXPECT_EQ(answers[i], expected[i]) << host_sequence()[i].name;
}

// Mode parameters a host may and may not change, a feature asked for by its
// code, and data a command does or does not take.
TEST(MixedDisc, ParametersFeaturesAndDataOut) {
    Served served(vdrive_test::mixed_cue(), "disc.cue");
    ASSERT_TRUE(served.ok()) << served.why();
    const Bytes select = {0x55, 0x10, 0, 0, 0, 0, 0, 0, 20, 0};
    Bytes list = {0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x0A, 0x20, 0x05, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(served.run(select, 0, list).status, 0) << "retries and the retry count may change";
    EXPECT_EQ(hex(served.run({0x1A, 0, 0x01, 0, 0xFF, 0}).data),
              hex(bytes({15, 0, 0, 0, 0x01, 0x0A, 0x20, 0x05, 0, 0, 0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(hex(served.run({0x1A, 0, 0x41, 0, 0xFF, 0}).data),
              hex(bytes({15, 0, 0, 0, 0x01, 0x0A, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0})))
        << "the changeable mask";
    list[12] = 0x01;  // a byte that is not changeable
    EXPECT_EQ(hex(served.run(select, 0, list).sense), hex(sense_of(0x05, 0x26, 0x00)));
    EXPECT_EQ(hex(served.run({0x1A, 0, 0x81, 0, 0xFF, 0}).data.substr(6, 2)), "00 10 ")
        << "the default retry count stays";

    // GET CONFIGURATION of the CD Read feature alone: C2 pointers, no CD-Text.
    EXPECT_EQ(hex(served.run({0x46, 0x02, 0x00, 0x1E, 0, 0, 0, 0, 0xFF, 0}).data),
              hex(bytes({0, 0, 0, 0x0C, 0, 0, 0x00, 0x08, 0x00, 0x1E, 0x05, 4, 0x02, 0, 0, 0})));

    // SET STREAMING takes its descriptor; TEST UNIT READY given data fails
    // on the bus, with no status.
    vdrive::Drive& drive = served.drive();
    const Bytes streaming = {0xB6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 28, 0};
    const std::vector<std::uint8_t> descriptor(28, 0);
    EXPECT_TRUE(drive.execute({streaming, scsi::Direction::out, {}, descriptor}).delivered);
    const Bytes tur = {0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(drive.execute({tur, scsi::Direction::out, {}, descriptor}).delivered);
}

}  // namespace

namespace {

// Found by fuzz_image_formats: a CloneCD image's INDEX 2 and on were taken as
// given, before index 1 or past the track's end. Each index now stands after
// the one before it and within its track, whatever the format.
struct IndexRow {
    std::string name;
    std::string from, to;  // the mixed CloneCD sheet's track 2 lines, changed
    std::string why;       // "" when served
};

std::ostream& operator<<(std::ostream& os, const IndexRow& row) {
    return os << row.name;
}

class CloneCdIndexes : public testing::TestWithParam<IndexRow> {};

TEST_P(CloneCdIndexes, LaidOutOrRefused) {
    const IndexRow& row = GetParam();
    harness::Files files = vdrive_test::mixed_clonecd(std::string(Mixed::kSectors * 96, '\0'));
    std::string& ccd = files.at("disc.ccd");
    ASSERT_NE(ccd.find(row.from), std::string::npos);
    ccd.replace(ccd.find(row.from), row.from.size(), row.to);
    vdrive::Image image;
    std::string why;
    bool ok = vdrive::recognise_image(vdrive_test::in_memory(files), "disc/disc.ccd", image, why);
    if (row.why.empty()) {
        EXPECT_TRUE(ok) << why;
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(why, row.why);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CloneCdIndexes,
    testing::Values(
        IndexRow{"index_2_after_index_1", "INDEX 2=205", "INDEX 2=191", ""},
        IndexRow{"index_2_at_the_tracks_last", "INDEX 2=205", "INDEX 2=219", ""},
        IndexRow{"index_2_at_index_1", "INDEX 2=205", "INDEX 2=190",
                 "puts index 2 of track 2 at LBA 190, outside the track or out of order"},
        IndexRow{"index_2_before_index_1", "INDEX 2=205", "INDEX 2=0",
                 "puts index 2 of track 2 at LBA 0, outside the track or out of order"},
        IndexRow{"index_2_in_the_next_track", "INDEX 2=205", "INDEX 2=220",
                 "puts index 2 of track 2 at LBA 220, outside the track or out of order"},
        IndexRow{"index_3_before_index_2", "INDEX 2=205", "INDEX 2=205\nINDEX 3=200",
                 "puts index 3 of track 2 at LBA 200, outside the track or out of order"}),
    [](const testing::TestParamInfo<IndexRow>& info) { return info.param.name; });

}  // namespace
