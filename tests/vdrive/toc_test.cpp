// cdrdao's table of contents, keyword by keyword: each toc is first read by
// `cdrdao show-toc` (where cdrdao is installed), so that the grammar tested
// is the one cdrdao accepts; then the drive serves one sector of the feature,
// byte for byte as cdrdao would write it to a disc. And raw images whose
// first sector was damaged, served as stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cd/bcd.h"
#include "cd/cd_text.h"
#include "ecc/mode1.h"
#include "ecc/mode2.h"
#include "tests/harness/process.h"
#include "tests/vdrive/mixed_disc.h"
#include "tests/vdrive/test_images.h"
#include "vdrive/drive.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using vdrive_test::read_cd;

std::string pattern(std::size_t size, int seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] =
            static_cast<char>((i * 131 + static_cast<std::size_t>(seed) * 17 + (i >> 8)) & 0xFF);
    return bytes;
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// The data files every toc below may name.
const std::string kAudio = pattern(8 * 2352, 1);      // a.bin: samples, most significant byte first
const std::string kUser = pattern(4 * 2048, 2);       // d.iso: Mode 1 or Form 1 user data
const std::string kMode2 = pattern(4 * 2336, 3);      // m2.bin: Mode 2 after the header
const std::string kForm2 = pattern(4 * 2324, 4);      // f2.bin: Form 2 user data
const std::string kRw = pattern(4 * (2048 + 96), 5);  // rw.bin: user data and subchannel
// mix.bin: a Form 1 sector, then a Form 2 one, subheaders included.
const std::string kMixed = bytes({1, 2, 0x08, 0, 1, 2, 0x08, 0}) + pattern(2328, 6) +
                           bytes({1, 2, 0x28, 0, 1, 2, 0x28, 0}) + pattern(2328, 7);
const std::string kRaw = vdrive_test::make_raw_image(4);  // raw.bin: Mode 1 sectors
// w.wav: three sectors of samples, least significant byte first, after a
// header with a chunk before the format.
const std::string kWaveSamples = pattern(3 * 2352, 8);
std::string le32(std::size_t value) {
    return bytes({static_cast<int>(value & 0xFF), static_cast<int>(value >> 8 & 0xFF),
                  static_cast<int>(value >> 16 & 0xFF), static_cast<int>(value >> 24)});
}
const std::string kWave = "RIFF" + le32(4 + 14 + 24 + 8 + kWaveSamples.size()) + "WAVE" + "LIST" +
                          le32(6) + "abcdef" + "fmt " + le32(16) + bytes({1, 0, 2, 0}) +
                          le32(44100) + le32(44100 * 4) + bytes({4, 0, 16, 0}) + "data" +
                          le32(kWaveSamples.size()) + kWaveSamples;

harness::Files data_files() {
    return {{"a.bin", kAudio},
            {"d.iso", kUser},
            {"m2.bin", kMode2},
            {"f2.bin", kForm2},
            {"rw.bin", kRw},
            {"mix.bin", kMixed},
            {"raw.bin", kRaw},
            {"w.wav", kWave},
            {"mono.wav", "RIFF" + le32(28) + "WAVE" + "fmt " + le32(16) + bytes({1, 0, 1, 0}) +
                             le32(44100) + le32(88200) + bytes({2, 0, 16, 0})}};
}

std::string part(const std::string& file, std::size_t sector, std::size_t size,
                 std::size_t from = 0, std::size_t stride = 0) {
    return file.substr(sector * (stride ? stride : size) + from, size);
}

// Sync and header of `lba`.
std::string header(std::int32_t lba, int mode) {
    std::string head = bytes({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0});
    std::uint8_t msf[3];
    cd::put_bcd_msf(lba + 150, msf);
    return head + bytes({msf[0], msf[1], msf[2], mode});
}

std::string made(std::string sector, void (*regenerate)(std::uint8_t*)) {
    sector.resize(2352, '\0');
    if (regenerate) regenerate(reinterpret_cast<std::uint8_t*>(sector.data()));
    return sector;
}

std::string mode1(std::int32_t lba, const std::string& user) {
    return made(header(lba, 1) + user, ecc::regenerate_mode1);
}
std::string form1(std::int32_t lba, const std::string& subheader_and_user) {
    return made(header(lba, 2) + subheader_and_user, ecc::regenerate_form1);
}
std::string form2(std::int32_t lba, const std::string& subheader_and_user) {
    return made(header(lba, 2) + subheader_and_user, ecc::regenerate_form2);
}
const std::string kZeroSubheader(8, '\0');
const std::string kForm2Subheader = bytes({0, 0, 0x20, 0, 0, 0, 0x20, 0});

std::string swapped(std::string audio) {
    for (std::size_t i = 0; i + 1 < audio.size(); i += 2) std::swap(audio[i], audio[i + 1]);
    return audio;
}

std::string six_bits(std::string sub) {
    for (char& c : sub) c = static_cast<char>(c & 0x3F);
    return sub;
}

// The formatted Q of READ CD: control and ADR, track, index, relative and
// absolute time (the CRC after them left out).
std::string q(int control, int track, int index, std::int32_t relative, std::int32_t lba) {
    std::uint8_t rel[3], abs[3];
    cd::put_bcd_msf(relative, rel);
    cd::put_bcd_msf(lba + 150, abs);
    return bytes(
        {control << 4 | 1, track, index, rel[0], rel[1], rel[2], 0, abs[0], abs[1], abs[2]});
}

// Whether cdrdao is there to check a toc; under Windows it is not.
bool have_cdrdao() {
    static const bool have = std::system("command -v cdrdao >/dev/null 2>&1") == 0;
    return have;
}

// What `cdrdao show-toc` says of the toc in `dir`, and whether it read it
// without an error (it exits 0 after some errors, so its words tell).
bool cdrdao_reads(const std::string& dir, std::string& said) {
    std::string out = dir + "/show-toc.out";
    int status =
        std::system(("cd '" + dir + "' && cdrdao show-toc disc.toc >'" + out + "' 2>&1").c_str());
    said = harness::read_file(out);
    return status == 0 && said.find("ERROR") == std::string::npos;
}

struct Row {
    std::string name;
    std::string toc;
    Bytes cdb;  // the command whose answer starts with `expected`
    std::string expected;
    bool cdrdao_accepts = true;
};

std::ostream& operator<<(std::ostream& os, const Row& row) {
    return os << row.name;
}

class TocGrammar : public testing::TestWithParam<Row> {};

TEST_P(TocGrammar, ServedAsCdrdaoWritesIt) {
    const Row& row = GetParam();
    harness::TempDir dir;
    for (const auto& [name, bytes] : data_files())
        harness::write_file(dir.path() + "/" + name, bytes);
    harness::write_file(dir.path() + "/disc.toc", row.toc);
    if (have_cdrdao()) {
        std::string said;
        EXPECT_EQ(cdrdao_reads(dir.path(), said), row.cdrdao_accepts) << said;
    } else {
        std::printf("cdrdao is not installed: the toc is not checked against it\n");
    }
    auto disc = std::make_shared<vdrive::Disc>();
    std::string why;
    ASSERT_TRUE(vdrive::open_disc(platform::os_files(), dir.path() + "/disc.toc", *disc, why))
        << why;
    vdrive::Drive drive(std::move(disc));
    std::vector<std::uint8_t> data(4096, 0xAA);
    scsi::Outcome reply = drive.execute({row.cdb, scsi::Direction::in, data, {}});
    ASSERT_EQ(reply.status, 0);
    std::string answer(reinterpret_cast<char*>(data.data()), reply.transferred);
    ASSERT_GE(answer.size(), row.expected.size());
    EXPECT_TRUE(answer.substr(0, row.expected.size()) == row.expected)
        << "first difference at byte "
        << std::mismatch(row.expected.begin(), row.expected.end(), answer.begin()).first -
               row.expected.begin();
}

const std::string kDataTrack = "CD_ROM\nTRACK MODE1\nDATAFILE \"d.iso\"\n";  // LBA 0 to 3
Bytes sector(std::int32_t lba, std::uint8_t subchannel = 0) {
    return read_cd(lba, 1, 0xF8, subchannel);
}
Bytes q_of(std::int32_t lba) {
    return read_cd(lba, 1, 0x00, 2);
}

// READ TOC format 5's answer for the title, performer and songwriter of the
// disc and then of each track.
std::string cd_text_answer(const std::vector<std::array<std::string, 3>>& strings) {
    cd::CdText text;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        cd::TrackText track;
        track[cd::TextKind::title] = strings[i][0];
        track[cd::TextKind::performer] = strings[i][1];
        track[cd::TextKind::songwriter] = strings[i][2];
        if (i == 0) {
            text.disc = track;
        } else {
            text.tracks.push_back(track);
        }
    }
    std::vector<std::uint8_t> packs = cd::encode_cd_text(text);
    return bytes({static_cast<int>((packs.size() + 2) >> 8),
                  static_cast<int>((packs.size() + 2) & 0xFF), 0, 0}) +
           std::string(packs.begin(), packs.end());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TocGrammar,
    testing::Values(
        // Audio files: samples most significant byte first, swapped to the
        // order a drive reads; SWAP says they are in that order already.
        Row{"file_big_endian", "CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 0\n", sector(1),
            swapped(part(kAudio, 1, 2352))},
        Row{"audiofile_swap", "CD_DA\nTRACK AUDIO\nAUDIOFILE \"a.bin\" SWAP 0\n", sector(1),
            part(kAudio, 1, 2352)},
        Row{"swap_then_offset", "TRACK AUDIO\nFILE \"a.bin\" SWAP #2352 0 00:00:02\n", sector(0),
            part(kAudio, 1, 2352)},
        // cdrdao 1.2.4 reads SWAP only before the offset; the drive takes both.
        Row{"offset_then_swap", "TRACK AUDIO\nFILE \"a.bin\" #2352 SWAP 0 00:00:02\n", sector(0),
            part(kAudio, 1, 2352), false},
        Row{"offset_apart_from_its_hash", "TRACK AUDIO\nFILE \"a.bin\" # 4704 0\n", sector(0),
            swapped(part(kAudio, 2, 2352))},
        Row{"start_and_length_in_samples", "TRACK AUDIO\nFILE \"a.bin\" 1176 1176\n", sector(1),
            swapped(part(kAudio, 3, 2352))},
        Row{"start_within_a_sector", "TRACK AUDIO\nFILE \"a.bin\" 1 00:00:02\n", sector(0),
            swapped(kAudio.substr(4, 2352))},
        Row{"start_and_length_in_msf", "TRACK AUDIO\nFILE \"a.bin\" 00:00:05 00:00:02\n", sector(1),
            swapped(part(kAudio, 6, 2352))},
        Row{"length_zero_runs_to_the_end", "TRACK AUDIO\nFILE \"a.bin\" 00:00:01 0\n", sector(6),
            swapped(part(kAudio, 7, 2352))},
        Row{"datafile_in_audio_counts_bytes", "TRACK AUDIO\nDATAFILE \"a.bin\" #2352 4704\n",
            sector(1), swapped(part(kAudio, 2, 2352))},
        // A WAVE file's samples follow its header, least significant byte
        // first.
        Row{"wave_file", "TRACK AUDIO\nFILE \"w.wav\" 0\n", sector(1), part(kWaveSamples, 1, 2352)},
        Row{"wave_file_swapped", "TRACK AUDIO\nFILE \"w.wav\" SWAP 588\n", sector(0),
            swapped(part(kWaveSamples, 1, 2352))},
        Row{"wave_datafile", "TRACK AUDIO\nDATAFILE \"w.wav\" 00:00:02\n", sector(1),
            part(kWaveSamples, 1, 2352)},
        Row{"silence_in_samples", "TRACK AUDIO\nFILE \"a.bin\" 0 00:00:01\nSILENCE 588\n",
            sector(1), std::string(2352, '\0')},
        Row{"silence_in_msf", "TRACK AUDIO\nSILENCE 00:00:01\nFILE \"a.bin\" 0 00:00:01\n",
            sector(0), std::string(2352, '\0')},
        // Data tracks: what is stored without a header gets sync, header and
        // error fields.
        Row{"mode1", kDataTrack, sector(2), mode1(2, part(kUser, 2, 2048))},
        Row{"mode1_raw", "TRACK MODE1_RAW\nDATAFILE \"raw.bin\"\n", sector(3), part(kRaw, 3, 2352)},
        Row{"mode2", "CD_ROM_XA\nTRACK MODE2\nDATAFILE \"m2.bin\"\n", sector(1),
            header(1, 2) + part(kMode2, 1, 2336)},
        Row{"mode2_form1", "CD_ROM_XA\nTRACK MODE2_FORM1\nDATAFILE \"d.iso\"\n", sector(3),
            form1(3, kZeroSubheader + part(kUser, 3, 2048))},
        Row{"mode2_form2", "CD_ROM_XA\nTRACK MODE2_FORM2\nDATAFILE \"f2.bin\"\n", sector(2),
            form2(2, kForm2Subheader + part(kForm2, 2, 2324))},
        Row{"mode2_form_mix_form1", "CD_ROM_XA\nTRACK MODE2_FORM_MIX\nDATAFILE \"mix.bin\"\n",
            sector(0), form1(0, part(kMixed, 0, 2056))},
        Row{"mode2_form_mix_form2", "CD_ROM_XA\nTRACK MODE2_FORM_MIX\nDATAFILE \"mix.bin\"\n",
            sector(1), form2(1, part(kMixed, 1, 2332, 0, 2336))},
        Row{"mode2_raw", "CD_ROM_XA\nTRACK MODE2_RAW\nDATAFILE \"raw.bin\" 00:00:02\n", sector(1),
            part(kRaw, 1, 2352)},
        Row{"datafile_length_in_bytes", "TRACK MODE1\nDATAFILE \"d.iso\" #2048 4096\n", sector(1),
            mode1(1, part(kUser, 2, 2048))},
        // Subchannel stored with each sector: raw P-W as stored; packed R-W
        // under made-up P and Q.
        Row{"rw_raw", "TRACK MODE1 RW_RAW\nDATAFILE \"rw.bin\"\n", sector(1, 1),
            mode1(1, part(kRw, 1, 2048, 0, 2144)) + part(kRw, 1, 96, 2048, 2144)},
        Row{"rw", "TRACK MODE1 RW\nDATAFILE \"rw.bin\"\n", sector(2, 4),
            mode1(2, part(kRw, 2, 2048, 0, 2144)) + six_bits(part(kRw, 2, 96, 2048, 2144))},
        // Zeros: in the track's mode, or the one named.
        Row{"zero", kDataTrack + "ZERO 00:00:01\n", sector(4), mode1(4, "")},
        Row{"zero_in_bytes", kDataTrack + "ZERO MODE1 2048\n", sector(4), mode1(4, "")},
        Row{"zero_mode0", kDataTrack + "ZERO MODE0 00:00:01\n", sector(4),
            made(header(4, 0), nullptr)},
        Row{"zero_audio_rw_raw", kDataTrack + "ZERO AUDIO RW_RAW 00:00:01\n", sector(4),
            std::string(2352, '\0')},
        Row{"zero_mode2_form2", kDataTrack + "ZERO MODE2_FORM2 00:00:01\n", sector(4),
            form2(4, kForm2Subheader)},
        Row{"zero_in_form_mix_is_form1",
            "TRACK MODE2_FORM_MIX\nDATAFILE \"mix.bin\"\nZERO 00:00:01\n", sector(2),
            form1(2, kZeroSubheader)},
        Row{"pregap", kDataTrack + "TRACK MODE1\nPREGAP 00:00:02\nDATAFILE \"d.iso\"\n", sector(5),
            mode1(5, "")},
        // Where the subchannel puts indexes.
        Row{"pregap_counts_down",
            kDataTrack + "TRACK AUDIO\nPREGAP 00:00:02\nFILE \"a.bin\" 0 00:00:02\n", q_of(5),
            q(0, 2, 0, 1, 5)},
        Row{"start_at_a_time",
            kDataTrack +
                "TRACK AUDIO\nSILENCE 00:00:02\nFILE \"a.bin\" 0 00:00:02\nSTART 00:00:01\n",
            q_of(5), q(0, 2, 1, 0, 5)},
        Row{"start_where_the_data_ends",
            kDataTrack + "TRACK AUDIO\nSILENCE 00:00:02\nSTART\nFILE \"a.bin\" 0 00:00:02\n",
            q_of(6), q(0, 2, 1, 0, 6)},
        Row{"index_from_start",
            kDataTrack +
                "TRACK AUDIO\nSILENCE 00:00:02\nSTART\nFILE \"a.bin\" 0 00:00:03\nINDEX 00:00:02\n",
            q_of(8), q(0, 2, 2, 2, 8)},
        Row{"end_begins_an_index",
            kDataTrack + "TRACK AUDIO\nFILE \"a.bin\" 0 00:00:03\nEND 00:00:02\n", q_of(6),
            q(0, 2, 2, 2, 6)},
        Row{"copy_and_pre_emphasis",
            kDataTrack + "TRACK AUDIO\nCOPY\nPRE_EMPHASIS\nFILE \"a.bin\" 0 00:00:01\n", q_of(4),
            q(0x3, 2, 1, 0, 4)},
        // Found by fuzz_image_formats: a toc of zeros alone names no data
        // file, and the look for a .sub file beside the first one read
        // outside the list of files.
        Row{"zeros_alone",
            "//2t\\101\"\x86 \nTRACK AUDIO\nNO COPY\nNO PRE_EMPHASIS\nTWO_CHANNEL_AUDIO\n"
            "SILENCE 00:05:0\n",
            sector(374), std::string(2352, '\0')},
        // The header, and comments anywhere.
        Row{"catalog_and_comments",
            "// a disc\nCD_ROM_XA // its type\nCATALOG \"0123456789012\"\n"
            "TRACK MODE2_FORM1 // a track\nDATAFILE \"d.iso\" // its data\n",
            {0x42, 0, 0x40, 2, 0, 0, 0, 0, 24, 0},
            bytes({0, 0x15, 0, 20, 2, 0, 0, 0, 0x80}) + "0123456789012" + std::string(2, '\0')},
        // CD-Text: the first language's strings of the disc and of each
        // track, served as READ TOC format 5's packs; other items and
        // languages read over.
        Row{"cd_text",
            "CD_DA\nCD_TEXT {\n LANGUAGE_MAP { 0 : EN 1 : 9 }\n"
            " LANGUAGE 0 { TITLE \"Disc\" PERFORMER \"Band\" DISC_ID \"X1\""
            " GENRE { 0, 1, 65, 0 } }\n LANGUAGE 1 { TITLE \"Anderer\" }\n}\n"
            "TRACK AUDIO\nCD_TEXT { LANGUAGE 0 { TITLE \"One\" } }\nFILE \"a.bin\" 0 00:00:04\n"
            "TRACK AUDIO\nFILE \"a.bin\" 00:00:04 00:00:04\n"
            "TRACK AUDIO\nCD_TEXT { LANGUAGE 0 { SONGWRITER \"Three\" ISRC \"ABCDE1234567\" } }\n"
            "FILE \"a.bin\" 0 00:00:02\n",
            {0x43, 0, 5, 0, 0, 0, 0, 0x10, 0, 0},
            cd_text_answer(
                {{"Disc", "Band", ""}, {"One", "", ""}, {"", "", ""}, {"", "", "Three"}})}),
    [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

// What the drive refuses, and where.
struct Refused {
    std::string name;
    std::string toc;
    std::string why;
};

std::ostream& operator<<(std::ostream& os, const Refused& row) {
    return os << row.name;
}

class TocRefused : public testing::TestWithParam<Refused> {};

TEST_P(TocRefused, SaysWhatAndWhere) {
    const Refused& row = GetParam();
    platform::MemoryFiles files = vdrive_test::in_memory(data_files());
    files.put("disc/disc.toc", row.toc);
    vdrive::Image image;
    std::string why;
    EXPECT_FALSE(vdrive::recognise_image(files, "disc/disc.toc", image, why));
    EXPECT_EQ(why, "is no table of contents the drive serves: " + row.why);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TocRefused,
    testing::Values(
        // cdrdao pads such a run to whole sectors; the drive serves whole
        // sectors of a file only.
        Refused{"samples_not_whole_sectors", "TRACK AUDIO\nFILE \"a.bin\" 0 100\n",
                "a length of 100 samples, not whole sectors on line 2"},
        Refused{"bytes_not_whole_sectors", "TRACK MODE1\nZERO MODE1 100\n",
                "a length of 100 bytes, not whole sectors of 2048 on line 2"},
        Refused{"audio_file_in_a_data_track", "TRACK MODE1\nFILE \"a.bin\" 0\n",
                "FILE or AUDIOFILE in a data track on line 2"},
        Refused{"mode0_track", "TRACK MODE0\nZERO 00:00:01\n",
                "track mode MODE0 (only AUDIO, MODE1, MODE1_RAW, MODE2, MODE2_FORM1, MODE2_FORM2, "
                "MODE2_FORM_MIX or MODE2_RAW) on line 1"},
        Refused{"offset_not_a_number", "TRACK AUDIO\nFILE \"a.bin\" #x 0\n",
                "offset x (not #bytes) on line 2"},
        Refused{"time_out_of_range", "TRACK AUDIO\nFILE \"a.bin\" 0 00:00:75\n",
                "time 00:00:75 (not MM:SS:FF) on line 2"},
        Refused{"file_too_short", "TRACK AUDIO\nFILE \"a.bin\" 0 00:00:09\n",
                "\"a.bin\" ends before the run it should hold on line 2"},
        Refused{"wave_not_stereo", "TRACK AUDIO\nFILE \"mono.wav\" 0\n",
                "\"mono.wav\" is no WAVE file of 16-bit stereo samples at 44.1 kHz on line 2"},
        Refused{"wave_with_subchannel", "TRACK AUDIO RW_RAW\nFILE \"w.wav\" 0\n",
                "a WAVE file where subchannel follows each sector on line 2"},
        Refused{"two_starts", "TRACK AUDIO\nPREGAP 00:00:01\nSTART\nFILE \"a.bin\" 0\n",
                "a second START or PREGAP on line 3"}),
    [](const testing::TestParamInfo<Refused>& info) { return info.param.name; });

// Raw sectors whose first sector lost its sync or header open all the same,
// told by the sectors after it, and the drive serves the damage as stored;
// what is not raw sectors stays refused.
struct Damaged {
    std::string name;
    harness::Files files;
    std::string open;
    std::string why;  // "" when served
};

std::ostream& operator<<(std::ostream& os, const Damaged& row) {
    return os << row.name;
}

// Four raw sectors whose first `length` bytes are changed.
std::string damaged_raw(std::size_t length, std::size_t extra = 0) {
    std::string raw = vdrive_test::make_raw_image(4) + std::string(extra, 'x');
    for (std::size_t i = 0; i < length; ++i) raw[i] = static_cast<char>(raw[i] ^ 0x5A);
    return raw;
}

const std::string kNoImage =
    "is no disc image: it starts without the sync pattern of raw sectors and has no volume "
    "descriptor at sector 16 of 2048-byte sectors";

class DamagedFirstSector : public testing::TestWithParam<Damaged> {};

TEST_P(DamagedFirstSector, ServedAsStored) {
    const Damaged& row = GetParam();
    auto disc = std::make_shared<vdrive::Disc>();
    std::string why;
    bool ok = vdrive::open_disc(vdrive_test::in_memory(row.files), "disc/" + row.open, *disc, why);
    if (!row.why.empty()) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(why, row.why);
        return;
    }
    ASSERT_TRUE(ok) << why;
    EXPECT_EQ(disc->image.sectors, 4);
    vdrive::Drive drive(std::move(disc));
    Bytes cdb = read_cd(0, 2, 0xF8, 0);
    std::vector<std::uint8_t> data(2 * 2352);
    scsi::Outcome reply = drive.execute({cdb, scsi::Direction::in, data, {}});
    ASSERT_EQ(reply.status, 0);
    std::string stored = row.files.begin()->second.substr(0, 2 * 2352);
    EXPECT_TRUE(std::string(data.begin(), data.end()) == stored);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DamagedFirstSector,
    testing::Values(
        Damaged{"bin_without_sync", {{"d.bin", damaged_raw(12)}}, "d.bin", ""},
        Damaged{"img_without_sync_or_header", {{"d.img", damaged_raw(16)}}, "d.img", ""},
        Damaged{"named_by_a_cue_sheet",
                {{"d.bin", damaged_raw(16)},
                 {"d.cue", "FILE \"d.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"}},
                "d.cue",
                ""},
        Damaged{"another_name", {{"d.dat", damaged_raw(12)}}, "d.dat", kNoImage},
        Damaged{"not_whole_sectors", {{"d.bin", damaged_raw(12, 5)}}, "d.bin", kNoImage},
        Damaged{"no_sync_at_all", {{"d.bin", std::string(4 * 2352, '\0')}}, "d.bin", kNoImage}),
    [](const testing::TestParamInfo<Damaged>& info) { return info.param.name; });

}  // namespace
