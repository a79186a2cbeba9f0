#include "vdrive/image.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "tests/harness/process.h"
#include "tests/vdrive/test_images.h"

namespace {

using harness::Files;

struct Row {
    std::string name;
    Files files;
    std::string open;  // the file handed to the drive
    // Expected: an image with these values, or `why` when refused.
    std::string data_file;
    std::int32_t sector_size = 0;
    std::int64_t first_byte = 0;
    std::int32_t sectors = 0;
    std::string sub_file;
    std::string why;
};

std::ostream& operator<<(std::ostream& os, const Row& row) {
    return os << row.name;
}

const std::string kRaw3 = vdrive_test::make_raw_image(3);
const std::string kIso20 = vdrive_test::make_iso_image(20);
const std::string kCueRaw =
    "FILE \"DISC.BIN\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";

// A path as this system gives it back: with its own separator, and where
// file names ignore letter case (Windows), a name is found in the case it
// was asked for, so any case names the same file.
bool names_ignore_case() {
    static const bool ignore = [] {
        harness::TempDir dir;
        harness::write_file(dir.path() + "/case", "");
        return std::filesystem::exists(dir.path() + "/CASE");
    }();
    return ignore;
}

std::string as_named(const std::string& path) {
    std::string named = std::filesystem::path(path).make_preferred().string();
    if (names_ignore_case()) {
        for (char& c : named) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return named;
}

class Recognise : public testing::TestWithParam<Row> {};

TEST_P(Recognise, Image) {
    const Row& row = GetParam();
    harness::TempDir dir;
    for (const auto& [name, bytes] : row.files) {
        std::filesystem::path file = dir.path() + "/" + name;
        std::filesystem::create_directories(file.parent_path());
        harness::write_file(file.string(), bytes);
    }
    vdrive::Image image{};
    std::string why;
    vdrive::Refusal refusal{};
    bool ok = vdrive::recognise_image(platform::os_files(), dir.path() + "/" + row.open, image, why,
                                      &refusal);
    if (!row.why.empty()) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(why, row.why);
        // Only a file that no format claims may be meant for something else.
        bool claimed = !row.why.starts_with("is no disc image");
        EXPECT_EQ(refusal, claimed ? vdrive::Refusal::content : vdrive::Refusal::not_an_image);
        return;
    }
    ASSERT_TRUE(ok) << why;
    EXPECT_EQ(as_named(image.files.at(0)), as_named(dir.path() + "/" + row.data_file));
    EXPECT_EQ(image.extents.at(0).stride, row.sector_size);
    EXPECT_EQ(image.extents.at(0).offset, row.first_byte);
    EXPECT_EQ(image.sectors, row.sectors);
    EXPECT_EQ(as_named(image.subchannel_path),
              row.sub_file.empty() ? "" : as_named(dir.path() + "/" + row.sub_file));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Recognise,
    testing::Values(
        Row{"raw", {{"a.bin", kRaw3}}, "a.bin", "a.bin", 2352, 0, 3},
        Row{"raw_any_name", {{"sector.dat", kRaw3}}, "sector.dat", "sector.dat", 2352, 0, 3},
        Row{"raw_with_sub",
            {{"a.bin", kRaw3}, {"a.sub", std::string(288, '\0')}},
            "a.bin",
            "a.bin",
            2352,
            0,
            3,
            "a.sub"},
        Row{"raw_with_sub_in_capitals",
            {{"a.bin", kRaw3}, {"A.SUB", std::string(288, '\0')}},
            "a.bin",
            "a.bin",
            2352,
            0,
            3,
            "A.SUB"},
        Row{"raw_trailing_part_ignored", {{"a.bin", kRaw3 + "xyz"}}, "a.bin", "a.bin", 2352, 0, 3},
        Row{"raw_of_2448_byte_sectors",
            {{"a.bin", kRaw3.substr(0, 2352) + std::string(96, '\0') + kRaw3.substr(2352)}},
            "a.bin",
            "",
            0,
            0,
            0,
            "",
            "starts with the sync pattern, but its second sector does not stand at byte 2352 "
            "(raw sectors of 2352 bytes only)"},
        Row{"iso", {{"disc.iso", kIso20}}, "disc.iso", "disc.iso", 2048, 0, 20},
        Row{"udf_bridge_descriptor",
            {{"disc.img",
              std::string(16 * 2048, 0) + std::string("\0BEA01", 6) + std::string(2042, 0)}},
            "disc.img",
            "disc.img",
            2048,
            0,
            17},
        Row{"junk",
            {{"notes.txt", "hello\n"}},
            "notes.txt",
            "",
            0,
            0,
            0,
            "",
            "is no disc image: it starts without the sync pattern of raw sectors and has no "
            "volume descriptor at sector 16 of 2048-byte sectors"},
        Row{"empty",
            {{"empty.iso", ""}},
            "empty.iso",
            "",
            0,
            0,
            0,
            "",
            "is no disc image: it starts without the sync pattern of raw sectors and has no "
            "volume descriptor at sector 16 of 2048-byte sectors"},
        Row{"cue_raw_capitals",
            {{"disc.bin", kRaw3}, {"disc.cue", kCueRaw}},
            "disc.cue",
            "disc.bin",
            2352,
            0,
            3},
        Row{"cue_upper_extension",
            {{"DISC.BIN", kRaw3}, {"DISC.CUE", kCueRaw}},
            "DISC.CUE",
            "DISC.BIN",
            2352,
            0,
            3},
        Row{"cue_raw_with_sub",
            {{"disc.bin", kRaw3}, {"disc.sub", std::string(288, '\0')}, {"disc.cue", kCueRaw}},
            "disc.cue",
            "disc.bin",
            2352,
            0,
            3,
            "disc.sub"},
        Row{"cue_cooked",
            {{"d.iso", kIso20},
             {"d.cue",
              "REM made by hand\r\nFILE d.iso BINARY\r\nTRACK 01 MODE1/2048\r\n"
              "INDEX 01 00:00:00\r\n"}},
            "d.cue",
            "d.iso",
            2048,
            0,
            20},
        Row{"cue_index_one_later",
            {{"d.bin", kRaw3},
             {"d.cue",
              "FILE \"d.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 00 00:00:00\n"
              "INDEX 01 00:00:01\n"}},
            "d.cue",
            "d.bin",
            2352,
            2352,
            2},
        Row{"cue_audio",
            {{"d.bin", kRaw3},
             {"d.cue", "FILE \"d.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"}},
            "d.cue",
            "d.bin",
            2352,
            0,
            3},
        Row{"cue_two_tracks",
            {{"d.bin", kRaw3},
             {"d.cue",
              "FILE \"d.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
              "TRACK 02 MODE1/2352\nINDEX 01 00:00:02\n"}},
            "d.cue",
            "d.bin",
            2352,
            0,
            3},
        Row{"cue_wave_refused",
            {{"d.wav", "RIFF"},
             {"d.cue", "FILE \"d.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"}},
            "d.cue",
            "",
            0,
            0,
            0,
            "",
            "is no cue sheet the drive serves: file type WAVE (only BINARY: decode the audio into "
            "raw sectors first) on line 1"},
        Row{"cue_outside_its_folder",
            {{"d.cue", "FILE \"../d.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"}},
            "d.cue",
            "",
            0,
            0,
            0,
            "",
            "names \"../d.bin\" on line 1, which is outside the sheet's folder"},
        Row{"cue_absolute_path_taken_by_its_name",
            {{"d.bin", kRaw3},
             {"d.cue",
              "FILE \"C:\\dumps\\D.BIN\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"}},
            "d.cue",
            "d.bin",
            2352,
            0,
            3},
        Row{"cue_file_in_a_folder_inside",
            {{"tracks/d.bin", kRaw3},
             {"d.cue", "FILE \"tracks/d.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"}},
            "d.cue",
            "tracks/d.bin",
            2352,
            0,
            3},
        Row{"cue_escapes_what_it_echoes",
            {{"x.cue", "\x1B[2Jhello\n"}},
            "x.cue",
            "",
            0,
            0,
            0,
            "",
            "is no cue sheet the drive serves: unknown command \\x1B[2Jhello on line 1"},
        Row{"cue_missing_file",
            {{"d.cue", kCueRaw}},
            "d.cue",
            "",
            0,
            0,
            0,
            "",
            "names the image file \"DISC.BIN\" on line 1, which is not beside it"},
        Row{"cue_raw_without_sync",
            {{"disc.bin", kIso20}, {"disc.cue", kCueRaw}},
            "disc.cue",
            "",
            0,
            0,
            0,
            "",
            "names \"DISC.BIN\" as MODE1/2352 for track 1 (line 2), but none of the track's first "
            "sectors holds the sync pattern"},
        Row{"cue_no_index",
            {{"disc.bin", kRaw3}, {"disc.cue", "FILE x.bin BINARY\nTRACK 1 MODE1/2352\n"}},
            "disc.cue",
            "",
            0,
            0,
            0,
            "",
            "is no cue sheet the drive serves: no INDEX 01 for track 1 on line 2"},
        Row{"cue_that_is_text",
            {{"x.cue", "hello world\n"}},
            "x.cue",
            "",
            0,
            0,
            0,
            "",
            "is no cue sheet the drive serves: unknown command hello on line 1"},
        // Found by fuzz_image_formats: an index 2 where index 1 stands left
        // index 1 without a sector.
        Row{"cue_index_2_at_index_1",
            {{"disc.bin", kRaw3},
             {"disc.cue",
              "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
              "   INDEX 02 00:00:00\n"}},
            "disc.cue",
            "",
            0,
            0,
            0,
            "",
            "is no cue sheet the drive serves: INDEX time 00:00:00 at the index before it on line "
            "4"},
        Row{"cue_index_2_after_index_1",
            {{"disc.bin", kRaw3},
             {"disc.cue",
              "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
              "   INDEX 02 00:00:01\n"}},
            "disc.cue",
            "disc.bin",
            2352,
            0,
            3,
            "",
            ""},
        Row{"cue_index_1_at_index_0",
            {{"disc.bin", kRaw3},
             {"disc.cue",
              "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 00 00:00:00\n"
              "    INDEX 01 00:00:00\n"}},
            "disc.cue",
            "disc.bin",
            2352,
            0,
            3,
            "",
            ""}),
    [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

// The fixture's sheet names its file in capitals; the file is in lower case.
TEST(Recognise, FixtureCueSheet) {
    std::string fixtures = harness::fixtures_dir();
    if (fixtures.empty()) GTEST_SKIP() << "no fixtures folder beside the project";
    vdrive::Image image{};
    std::string why;
    ASSERT_TRUE(
        vdrive::recognise_image(platform::os_files(), fixtures + "/isofs-m1.cue", image, why))
        << why;
    EXPECT_EQ(as_named(image.files.at(0)), as_named(fixtures + "/isofs-m1.bin"));
    EXPECT_EQ(image.extents.at(0).stride, 2352);
    EXPECT_EQ(image.sectors, 302);
    EXPECT_EQ(image.subchannel_path, "");
}

TEST(Recognise, FixtureRawImageWithSub) {
    std::string fixtures = harness::fixtures_dir();
    if (fixtures.empty()) GTEST_SKIP() << "no fixtures folder beside the project";
    vdrive::Image image{};
    std::string why;
    ASSERT_TRUE(
        vdrive::recognise_image(platform::os_files(), fixtures + "/basic_image.bin", image, why))
        << why;
    EXPECT_EQ(image.sectors, 316);
    EXPECT_EQ(as_named(image.subchannel_path), as_named(fixtures + "/basic_image.sub"));
    EXPECT_EQ(image.subchannel_blocks, 316);
}

}  // namespace
