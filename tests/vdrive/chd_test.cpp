// CHD files made by `chdman createcd` from the test's own discs, with each of
// its codecs: the drive serves every sector and subchannel block of the CHD
// as it serves the disc chdman was given. And a child CHD with and without
// its parent, and a CHD with one hunk damaged. Skipped where chdman is not
// installed (Debian: mame-tools).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/memory_files.h"
#include "tests/eccsweep/discs.h"
#include "tests/harness/process.h"
#include "tests/vdrive/chd_sectors.h"
#include "tests/vdrive/test_images.h"
#include "vdrive/chd/chd.h"
#include "vdrive/drive.h"

namespace {

using vdrive_test::chd_audio_sector;
using vdrive_test::chd_mode1_sector;

constexpr std::size_t kRaw = 2352;
constexpr std::size_t kSub = 96;
constexpr std::int32_t kFramesAHunk = 8;
constexpr std::size_t kHunkBytes = kFramesAHunk * (kRaw + kSub);

bool have_chdman() {
    static const bool have = std::system("command -v chdman >/dev/null 2>&1") == 0;
    return have;
}

// Runs chdman in `dir` with `args`; false with what it said when it fails.
bool chdman(const std::string& dir, const std::string& args, std::string& said) {
    std::string out = dir + "/chdman.out";
    int status =
        std::system(("cd '" + dir + "' && chdman " + args + " >'" + out + "' 2>&1").c_str());
    said = harness::read_file(out);
    return status == 0;
}

// Bytes that no compressor shrinks, so chdman stores their hunks as they are.
std::string noise(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Data first: Mode 1 at LBA 0 to 39 (sector 5's parity damaged, 6 with
// another sector's parity: neither may be "regenerated"), audio from 40 with
// its two-second pregap stored in the file, noise at 200 to 215, a third
// track from 220 to 279.
constexpr std::int32_t kNoiseFirst = 200;
constexpr std::int32_t kNoiseEnd = 216;

std::string data_first_sector(std::int32_t lba) {
    if (lba < 40) {
        std::string sector = chd_mode1_sector(lba);
        if (lba == 5) sector[2100] = static_cast<char>(sector[2100] ^ 0x5A);
        if (lba == 6) sector.replace(2076, 276, chd_mode1_sector(7).substr(2076));
        return sector;
    }
    if (lba < 190) return std::string(kRaw, '\0');
    if (lba >= kNoiseFirst && lba < kNoiseEnd) return noise(kRaw, static_cast<std::uint32_t>(lba));
    return chd_audio_sector(lba);
}

std::string sectors(std::string (*sector)(std::int32_t), std::int32_t first, std::int32_t end) {
    std::string bytes;
    for (std::int32_t lba = first; lba < end; ++lba) bytes += sector(lba);
    return bytes;
}

harness::Files data_first() {
    return {{"disc.bin", sectors(data_first_sector, 0, 280)},
            {"disc.cue",
             "FILE \"disc.bin\" BINARY\n"
             "  TRACK 01 MODE1/2352\n"
             "    INDEX 01 00:00:00\n"
             "  TRACK 02 AUDIO\n"
             "    INDEX 00 00:00:40\n"
             "    INDEX 01 00:02:40\n"
             "  TRACK 03 AUDIO\n"
             "    INDEX 01 00:02:70\n"}};
}

// Audio first: 30 sectors of audio, then a Mode 1 track whose two-second
// pregap the sheet asks for (it is in no file), 41 sectors: a track length
// that is no multiple of four, padded in the CHD.
std::string audio_first_sector(std::int32_t lba) {
    return lba < 30 ? chd_audio_sector(lba) : chd_mode1_sector(lba + 150);
}

harness::Files audio_first() {
    return {{"disc.bin", sectors(audio_first_sector, 0, 71)},
            {"disc.cue",
             "FILE \"disc.bin\" BINARY\n"
             "  TRACK 01 AUDIO\n"
             "    INDEX 01 00:00:00\n"
             "  TRACK 02 MODE1/2352\n"
             "    PREGAP 00:02:00\n"
             "    INDEX 01 00:00:30\n"}};
}

// cdrdao's raw dump with the subchannel after each sector (RW_RAW), audio
// most significant byte first: a Mode 1 track of 37 sectors, audio of 60.
harness::Files rw_raw_toc() {
    std::string blocks = vdrive_test::make_sub_file(97);
    std::string data;
    for (std::int32_t lba = 0; lba < 97; ++lba) {
        std::string sector = lba < 37 ? chd_mode1_sector(lba) : chd_audio_sector(lba);
        if (lba >= 37)
            for (std::size_t i = 0; i + 1 < kRaw; i += 2) std::swap(sector[i], sector[i + 1]);
        data += sector + blocks.substr(static_cast<std::size_t>(lba) * kSub, kSub);
    }
    return {{"disc.bin", data},
            {"disc.toc",
             "CD_ROM\n\n"
             "TRACK MODE1_RAW RW_RAW\n"
             "DATAFILE \"disc.bin\" 00:00:37\n\n"
             "TRACK AUDIO RW_RAW\n"
             "FILE \"disc.bin\" #90576 0 00:00:60\n"}};
}

// 100 sectors: from this pattern at 45 or 48 sectors (and 64 with -c cdfl)
// chdman 0.251 writes a map that fails its own CRC, and its `verify`
// refuses the file as the drive does.
harness::Files iso() {
    return {{"disc.iso", vdrive_test::make_iso_image(100)}};
}

struct Source {
    const char* name;
    harness::Files (*files)();
    const char* open;  // the file chdman and the drive are given
};

// eccsweep's disc of Mode 1, Mode 2 Form 1 and Form 2 and audio tracks, its
// Mode 2 track raw or as 2336-byte sectors.
harness::Files xa_raw() {
    return eccsweep_test::xa_disc(false);
}

harness::Files xa_cooked() {
    return eccsweep_test::xa_disc(true);
}

const Source kSources[] = {
    {"data_first", data_first, "disc.cue"}, {"audio_first", audio_first, "disc.cue"},
    {"rw_raw_toc", rw_raw_toc, "disc.toc"}, {"iso", iso, "disc.iso"},
    {"xa_raw", xa_raw, "xa.cue"},           {"xa_cooked", xa_cooked, "xa.cue"},
};

void PrintTo(const Source& source, std::ostream* out) {
    *out << source.name;
}

struct Codec {
    const char* name;
    const char* option;  // chdman's -c, none for its default set
};

void PrintTo(const Codec& codec, std::ostream* out) {
    *out << codec.name;
}

const Codec kCodecs[] = {
    {"cdzl", "-c cdzl"}, {"cdlz", "-c cdlz"},         {"cdfl", "-c cdfl"},
    {"default", ""},     {"uncompressed", "-c none"},
};

// Hunks of 40 frames: the base length takes 3 bytes from 64 KiB on, and the
// audio is cut into smaller FLAC blocks. Of the discs, chdman 0.251 writes a
// map that passes its own CRC for the audio-first one at this size.
const Codec kLargeHunks[] = {
    {"cdzl_large_hunks", "-c cdzl -hs 97920"},
    {"cdlz_large_hunks", "-c cdlz -hs 97920"},
    {"cdfl_large_hunks", "-c cdfl -hs 97920"},
};

std::unique_ptr<vdrive::Disc> open(const std::string& path) {
    auto disc = std::make_unique<vdrive::Disc>();
    std::string why;
    if (!vdrive::open_disc(platform::os_files(), path, *disc, why)) {
        ADD_FAILURE() << path << ": " << why;
        return nullptr;
    }
    return disc;
}

// The first byte where `a` and `b` differ, for a failure message.
std::string first_difference(const std::string& a, const std::string& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "byte " + std::to_string(i) + ": " + vdrive_test::hex(a.substr(i, 1)) +
                   "instead of " + vdrive_test::hex(b.substr(i, 1));
    return "";
}

// Every track, sector and subchannel block of `got` as `want` has them.
void expect_same_disc(const vdrive::Disc& want, const vdrive::Disc& got) {
    ASSERT_EQ(got.image.sectors, want.image.sectors);
    ASSERT_EQ(got.image.tracks.size(), want.image.tracks.size());
    for (std::size_t t = 0; t < want.image.tracks.size(); ++t) {
        const vdrive::Track& w = want.image.tracks[t];
        const vdrive::Track& g = got.image.tracks[t];
        EXPECT_EQ(g.start, w.start) << "track " << w.number;
        EXPECT_EQ(g.first, w.first) << "track " << w.number;
        EXPECT_EQ(g.last, w.last) << "track " << w.number;
        EXPECT_EQ(g.mode, w.mode) << "track " << w.number;
        EXPECT_EQ(g.control, w.control) << "track " << w.number;
    }
    int wrong = 0;
    std::string a(kRaw, '\0'), b(kRaw, '\0'), sa(kSub, '\0'), sb(kSub, '\0');
    for (std::int32_t lba = 0; lba < want.image.sectors && wrong < 5; ++lba) {
        ASSERT_TRUE(vdrive::read_raw_sector(want, lba, reinterpret_cast<std::uint8_t*>(a.data())));
        ASSERT_TRUE(vdrive::read_raw_sector(got, lba, reinterpret_cast<std::uint8_t*>(b.data())))
            << "LBA " << lba;
        ASSERT_TRUE(
            vdrive::read_subchannel_block(want, lba, reinterpret_cast<std::uint8_t*>(sa.data())));
        ASSERT_TRUE(
            vdrive::read_subchannel_block(got, lba, reinterpret_cast<std::uint8_t*>(sb.data())))
            << "LBA " << lba;
        if (a != b) {
            ADD_FAILURE() << "sector " << lba << " differs at " << first_difference(b, a);
            ++wrong;
        }
        if (sa != sb) {
            ADD_FAILURE() << "subchannel " << lba << " differs at " << first_difference(sb, sa);
            ++wrong;
        }
    }
}

// Writes `files` in `dir` and makes `chd` of `source` there with `option`.
bool make_chd(const std::string& dir, const harness::Files& files, const std::string& source,
              const std::string& option, const std::string& chd, std::string& said) {
    for (const auto& [name, bytes] : files) harness::write_file(dir + "/" + name, bytes);
    return chdman(dir, "createcd " + option + " -i " + source + " -o " + chd, said);
}

class ChdFromChdman : public testing::TestWithParam<std::tuple<Source, Codec>> {};

TEST_P(ChdFromChdman, ServesTheSourceDisc) {
    if (!have_chdman()) GTEST_SKIP() << "chdman is not installed";
    const auto& [source, codec] = GetParam();
    harness::TempDir dir;
    std::string said;
    ASSERT_TRUE(make_chd(dir.path(), source.files(), source.open, codec.option, "disc.chd", said))
        << said;
    if (!chdman(dir.path(), "verify -i disc.chd", said)) {
        // chdman 0.251 writes, for some discs (Mode 2 tracks, some sizes and
        // hunk sizes), a map that fails its own CRC, which its own reader
        // refuses: so must the drive, rather than serve wrong sectors.
        vdrive::Disc disc;
        std::string why;
        EXPECT_FALSE(vdrive::open_disc(platform::os_files(), dir.path() + "/disc.chd", disc, why));
        EXPECT_TRUE(why.starts_with("map at byte ")) << why << "\nchdman: " << said;
        return;
    }
    std::unique_ptr<vdrive::Disc> want = open(dir.path() + "/" + source.open);
    std::unique_ptr<vdrive::Disc> got = open(dir.path() + "/disc.chd");
    ASSERT_TRUE(want && got);
    expect_same_disc(*want, *got);
}

std::string row_name(const testing::TestParamInfo<std::tuple<Source, Codec>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Discs, ChdFromChdman,
                         testing::Combine(testing::ValuesIn(kSources), testing::ValuesIn(kCodecs)),
                         row_name);
INSTANTIATE_TEST_SUITE_P(LargeHunks, ChdFromChdman,
                         testing::Combine(testing::Values(kSources[1]),
                                          testing::ValuesIn(kLargeHunks)),
                         row_name);

// The SHA1 a CHD's header gives itself, as text.
std::string sha1_of(const std::string& path) {
    std::string header = harness::read_file(path).substr(0, vdrive::chd::kHeaderBytes);
    vdrive::chd::Sha1 sha1;
    std::copy(header.begin() + 84, header.begin() + 104, sha1.begin());
    return vdrive::chd::sha1_text(sha1);
}

// The data-first disc with its third track changed: what a child holds
// beside what it takes from its parent.
harness::Files changed_disc() {
    harness::Files files = data_first();
    std::string& bin = files["disc.bin"];
    for (std::int32_t lba = 240; lba < 250; ++lba)
        bin.replace(static_cast<std::size_t>(lba) * kRaw, kRaw, noise(kRaw, 7u + lba));
    return files;
}

TEST(ChdParent, ChildIsServedWithItsParentAndRefusedWithout) {
    if (!have_chdman()) GTEST_SKIP() << "chdman is not installed";
    harness::TempDir dir;
    std::string said;
    ASSERT_TRUE(make_chd(dir.path(), data_first(), "disc.cue", "", "parent.chd", said)) << said;
    harness::TempDir child_dir;
    harness::Files child = changed_disc();
    for (const auto& [name, bytes] : child)
        harness::write_file(child_dir.path() + "/" + name, bytes);
    ASSERT_TRUE(chdman(child_dir.path(),
                       "createcd -i disc.cue -o child.chd -op '" + dir.path() + "/parent.chd'",
                       said))
        << said;
    std::string parent_sha1 = sha1_of(dir.path() + "/parent.chd");

    // Alone, the child is refused by its parent's SHA1.
    vdrive::Disc alone;
    std::string why;
    EXPECT_FALSE(
        vdrive::open_disc(platform::os_files(), child_dir.path() + "/child.chd", alone, why));
    EXPECT_EQ(why, "needs its parent CHD " + parent_sha1 + ", which is not beside it");

    // Beside its parent, under any name, and beside another CHD that is not it.
    harness::write_file(child_dir.path() + "/any name.chd",
                        harness::read_file(dir.path() + "/parent.chd"));
    ASSERT_TRUE(make_chd(child_dir.path(), audio_first(), "disc.cue", "", "another.chd", said))
        << said;
    for (const auto& [name, bytes] : child)
        harness::write_file(child_dir.path() + "/" + name, bytes);
    std::unique_ptr<vdrive::Disc> want = open(child_dir.path() + "/disc.cue");
    std::unique_ptr<vdrive::Disc> got = open(child_dir.path() + "/child.chd");
    ASSERT_TRUE(want && got);
    expect_same_disc(*want, *got);
}

// The file bytes of hunk `n` of the CHD at `path`, by its map.
vdrive::chd::Hunk hunk_of(const std::string& path, std::uint32_t n) {
    std::unique_ptr<platform::FileReader> file = platform::os_files().open(path);
    vdrive::chd::Header header;
    std::vector<vdrive::chd::Hunk> map;
    std::string why;
    EXPECT_TRUE(vdrive::chd::read_header(*file, header, why) &&
                vdrive::chd::read_map(*file, header, map, why))
        << why;
    return n < map.size() ? map[n] : vdrive::chd::Hunk{};
}

struct Damage {
    const char* name;
    const char* option;
    std::uint32_t hunk;
    vdrive::chd::HunkKind kind;  // what the map makes of the hunk
};

void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

// Hunk 2 holds Mode 1 sectors, 25 and 26 (LBA 200 to 215) noise no codec
// shrinks; every track of the disc is a multiple of four frames, so hunk n
// holds LBA 8n to 8n + 7.
const Damage kDamages[] = {
    {"deflated", "-c cdzl", 2, vdrive::chd::HunkKind::codec0},
    {"lzma", "-c cdlz", 2, vdrive::chd::HunkKind::codec0},
    {"flac", "-c cdfl", 30, vdrive::chd::HunkKind::codec0},
    {"stored", "-c cdzl", 25, vdrive::chd::HunkKind::stored},
};

class ChdDamage : public testing::TestWithParam<Damage> {};

TEST_P(ChdDamage, OnlyTheDamagedHunksSectorsAnswerMediumError) {
    if (!have_chdman()) GTEST_SKIP() << "chdman is not installed";
    const Damage& damage = GetParam();
    harness::TempDir dir;
    std::string said;
    ASSERT_TRUE(make_chd(dir.path(), data_first(), "disc.cue", damage.option, "disc.chd", said))
        << said;
    std::string path = dir.path() + "/disc.chd";
    vdrive::chd::Hunk hunk = hunk_of(path, damage.hunk);
    ASSERT_EQ(hunk.kind, damage.kind);
    std::string bytes = harness::read_file(path);
    std::size_t at = hunk.offset + hunk.length / 2;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
    harness::write_file(path, bytes);

    std::unique_ptr<vdrive::Disc> disc = open(path);
    ASSERT_TRUE(disc);
    vdrive::Drive drive(std::shared_ptr<const vdrive::Disc>(std::move(disc)));
    std::int32_t bad_first = static_cast<std::int32_t>(damage.hunk) * kFramesAHunk;
    std::vector<std::uint8_t> data(kRaw);
    for (std::int32_t lba = 0; lba < 280; ++lba) {
        std::vector<std::uint8_t> cdb = vdrive_test::read_cd(lba, 1, 0xF8);
        scsi::Outcome reply = drive.execute(cdb.data(), cdb.size(), data.data(), kRaw);
        bool bad = lba >= bad_first && lba < bad_first + kFramesAHunk;
        if (bad) {
            EXPECT_EQ(reply.status, 0x02) << "LBA " << lba;
            EXPECT_EQ(reply.sense[2] & 0x0F, 0x03) << "LBA " << lba;
            EXPECT_EQ(reply.sense[12], 0x11) << "LBA " << lba;
        } else {
            ASSERT_EQ(reply.status, 0x00) << "LBA " << lba;
            std::string want = data_first_sector(lba);
            EXPECT_TRUE(std::string(data.begin(), data.end()) == want) << "LBA " << lba;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Hunks, ChdDamage, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) {
                             return std::string(info.param.name);
                         });

// What the refusals name: the header's fields of a CHD as chdman wrote it.
struct Made {
    std::string bytes;
    std::uint64_t map = 0;       // the map's byte
    std::uint64_t metadata = 0;  // the first metadata entry's byte
    vdrive::chd::Hunk first;     // hunk 0 by the map
};

std::uint64_t be(const std::string& bytes, std::size_t at, int length) {
    std::uint64_t value = 0;
    for (int i = 0; i < length; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

void put_be(std::string& bytes, std::size_t at, std::uint64_t value, int length) {
    for (int i = length - 1; i >= 0; --i, value >>= 8)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value);
}

std::string hex4(std::uint64_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(value));
    return text;
}

struct Refused {
    const char* name;
    bool uncompressed;  // made with -c none
    void (*change)(std::string& bytes, const Made& made);
    std::string (*why)(const Made& made);
};

void PrintTo(const Refused& row, std::ostream* out) {
    *out << row.name;
}

const Refused kRefused[] = {
    {"version_4", false, [](std::string& b, const Made&) { put_be(b, 12, 4, 4); },
     [](const Made&) {
         return std::string("is a CHD of version 4 (header at byte 12); only version 5 is read");
     }},
    {"header_length_100", false, [](std::string& b, const Made&) { put_be(b, 8, 100, 4); },
     [](const Made&) { return std::string("header at byte 8 gives length 100, not 124"); }},
    {"cut_inside_the_header", false, [](std::string& b, const Made&) { b.resize(100); },
     [](const Made&) { return std::string("ends inside its 124-byte CHD header"); }},
    {"units_of_512_bytes", false, [](std::string& b, const Made&) { put_be(b, 60, 512, 4); },
     [](const Made&) {
         return std::string(
             "header at byte 60 gives units of 512 bytes, not the 2448 of a CD frame: it holds "
             "no CD");
     }},
    {"codec_zlib", false, [](std::string& b, const Made&) { b.replace(16, 4, "zlib"); },
     [](const Made&) {
         return std::string("header at byte 16 names codec 'zlib', which is no CD codec");
     }},
    {"map_beyond_the_end", false,
     [](std::string& b, const Made&) { put_be(b, 40, b.size() + 10, 8); },
     [](const Made& m) {
         return "header at byte 40 gives the map at byte " + std::to_string(m.bytes.size() + 10) +
                ", outside the file's " + std::to_string(m.bytes.size()) + " bytes";
     }},
    {"map_crc", false,
     [](std::string& b, const Made& m) { b[m.map + 11] = static_cast<char>(b[m.map + 11] ^ 1); },
     [](const Made& m) {
         std::uint64_t crc = be(m.bytes, m.map + 10, 2);
         return "map at byte " + std::to_string(m.map + 10) + " gives CRC " + hex4(crc ^ 1) +
                ", its entries give " + hex4(crc);
     }},
    // An uncompressed map: hunk numbers, 4 bytes each.
    {"hunk_beyond_the_end", true,
     [](std::string& b, const Made& m) { put_be(b, m.map, b.size() / kHunkBytes + 1, 4); },
     [](const Made& m) {
         std::size_t at = (m.bytes.size() / kHunkBytes + 1) * kHunkBytes;
         return "map gives hunk 0 bytes " + std::to_string(at) + " to " +
                std::to_string(at + kHunkBytes) + ", beyond the file's " +
                std::to_string(m.bytes.size());
     }},
    {"track_type_unknown", false,
     [](std::string& b, const Made& m) {
         b.replace(b.find("TYPE:AUDIO", m.metadata), 10, "TYPE:AUDIX");
     },
     [](const Made& m) {
         return "metadata at byte " + std::to_string(m.metadata) +
                " (CHT2) gives track 1 the type \"AUDIX\", which no CD track has";
     }},
    {"track_1_missing", false,
     [](std::string& b, const Made& m) { b.replace(m.metadata, 4, "XXXX"); },
     [](const Made& m) {
         std::size_t second = m.bytes.find("CHT2", m.metadata + 4);
         return "metadata at byte " + std::to_string(second) +
                " gives track 2 where track 1 belongs";
     }},
    // 32 frames of audio (30 and their padding) and 41 of Mode 1.
    {"fewer_frames_than_the_tracks", true,
     [](std::string& b, const Made&) { put_be(b, 32, 72 * 2448, 8); },
     [](const Made&) {
         return std::string(
             "metadata gives its tracks 73 frames, and the header (at byte 32) stores 72");
     }},
};

class ChdRefused : public testing::TestWithParam<Refused> {};

TEST_P(ChdRefused, SaysWhereAndWhat) {
    if (!have_chdman()) GTEST_SKIP() << "chdman is not installed";
    const Refused& row = GetParam();
    harness::TempDir dir;
    std::string said;
    ASSERT_TRUE(make_chd(dir.path(), audio_first(), "disc.cue",
                         row.uncompressed ? "-c none" : "-c cdzl", "disc.chd", said))
        << said;
    std::string path = dir.path() + "/disc.chd";
    Made made;
    made.bytes = harness::read_file(path);
    made.map = be(made.bytes, 40, 8);
    made.metadata = be(made.bytes, 48, 8);
    made.first = hunk_of(path, 0);
    std::string bytes = made.bytes;
    row.change(bytes, made);
    harness::write_file(path, bytes);
    vdrive::Disc disc;
    std::string why;
    EXPECT_FALSE(vdrive::open_disc(platform::os_files(), path, disc, why));
    EXPECT_EQ(why, row.why(made));
}

INSTANTIATE_TEST_SUITE_P(Files, ChdRefused, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<Refused>& info) {
                             return std::string(info.param.name);
                         });

// An ISO's CHD keeps 2048 bytes in each 2448-byte frame: READ (10) of many
// blocks at once must take each sector's user data from its own frame.
TEST(ChdIso, ReadTenGivesTheIsoUserData) {
    if (!have_chdman()) GTEST_SKIP() << "chdman is not installed";
    harness::TempDir dir;
    std::string said;
    ASSERT_TRUE(make_chd(dir.path(), iso(), "disc.iso", "-c cdzl", "disc.chd", said)) << said;
    std::unique_ptr<vdrive::Disc> disc = open(dir.path() + "/disc.chd");
    ASSERT_TRUE(disc);
    vdrive::Drive drive(std::shared_ptr<const vdrive::Disc>(std::move(disc)));
    const std::vector<std::uint8_t> cdb = {0x28, 0, 0, 0, 0, 0, 0, 0, 100, 0};
    std::string data(100 * 2048, '\0');
    scsi::Outcome reply =
        drive.execute(cdb.data(), cdb.size(), reinterpret_cast<std::uint8_t*>(data.data()),
                      static_cast<std::uint32_t>(data.size()));
    ASSERT_EQ(reply.status, 0x00);
    ASSERT_EQ(reply.transferred, data.size());
    EXPECT_TRUE(data == vdrive_test::make_iso_image(100)) << "user data differs";
}

// chdman records a toc's START inside a track's file as a pregap that is
// not in the frames (PGTYPE without V) while FRAMES still counts it: the CHD
// is served as its metadata says, the pregap made of zeros before all of the
// stored frames, so the disc is ten sectors longer than the toc's.
TEST(ChdOfToc, StartBecomesAPregapBeforeTheStoredFrames) {
    if (!have_chdman()) GTEST_SKIP() << "chdman is not installed";
    harness::Files files = rw_raw_toc();
    files["disc.toc"] += "START 00:00:10\n";
    harness::TempDir dir;
    std::string said;
    ASSERT_TRUE(make_chd(dir.path(), files, "disc.toc", "-c cdzl", "disc.chd", said)) << said;
    std::unique_ptr<vdrive::Disc> toc = open(dir.path() + "/disc.toc");
    std::unique_ptr<vdrive::Disc> chd = open(dir.path() + "/disc.chd");
    ASSERT_TRUE(toc && chd);
    ASSERT_EQ(toc->image.sectors, 97);
    ASSERT_EQ(chd->image.sectors, 107);
    ASSERT_EQ(chd->image.tracks.size(), 2u);
    EXPECT_EQ(chd->image.tracks[1].start, 37);
    EXPECT_EQ(chd->image.tracks[1].first, 47);
    std::string a(kRaw, '\0'), b(kRaw, '\0');
    for (std::int32_t n = 0; n < 60; ++n) {
        ASSERT_TRUE(
            vdrive::read_raw_sector(*toc, 37 + n, reinterpret_cast<std::uint8_t*>(a.data())));
        ASSERT_TRUE(
            vdrive::read_raw_sector(*chd, 47 + n, reinterpret_cast<std::uint8_t*>(b.data())));
        EXPECT_TRUE(a == b) << "toc LBA " << 37 + n << ", CHD LBA " << 47 + n;
    }
}

}  // namespace
