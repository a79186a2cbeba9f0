// Outside readers of the images the tests write, where installed: cd-info
// lists the tracks of a Nero image where the drive puts them, chdman takes
// the same sectors from it, iat and mdf2iso the same data track from the
// .cdi, .nrg and .mdf. Where one disagrees, the row says how and why, so a
// change in either shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "tests/harness/process.h"
#include "tests/vdrive/burner_images.h"
#include "tests/vdrive/mixed_disc.h"

namespace {

using vdrive_test::BurnDisc;
using vdrive_test::Stored;

bool have(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

struct Outcome {
    int status = -1;
    std::string output;
};

// `command` run by the shell in `dir`, both streams together.
Outcome run_in(const std::string& dir, const std::string& command) {
    std::string out = dir + "/tool.out";
    int status = std::system(("cd '" + dir + "' && (" + command + ") >'" + out + "' 2>&1").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
            harness::read_file(out)};
}

void write_all(const std::string& dir, const harness::Files& files) {
    for (const auto& [name, bytes] : files) harness::write_file(dir + "/" + name, bytes);
}

// The mixed disc without index 2: cd-info and chdman take Nero's cue points
// as pairs of index 0 and index 1 only.
BurnDisc mixed_two_indexes() {
    BurnDisc disc = vdrive_test::mixed_burn_disc("");
    for (vdrive_test::BurnTrack& track : disc.tracks) track.indexes.clear();
    return disc;
}

// The user data of Mode 1 sectors [from, to) of `disc`, then raw sectors
// [to, end).
std::string cooked_then_raw(const BurnDisc& disc, std::int32_t to, std::int32_t end) {
    std::string bytes;
    for (std::int32_t lba = 0; lba < to; ++lba)
        bytes += disc.sectors.substr(static_cast<std::size_t>(lba) * 2352 + 16, 2048);
    return bytes + disc.sectors.substr(static_cast<std::size_t>(to) * 2352,
                                       static_cast<std::size_t>(end - to) * 2352);
}

struct CdInfoRow {
    const char* name;
    std::function<harness::Files()> write;
    // Lines cd-info must print (its track list: number, M:S:F, LSN).
    std::vector<std::string> lines;
    bool aborts = false;
};

void PrintTo(const CdInfoRow& row, std::ostream* os) {
    *os << row.name;
}

class CdInfo : public testing::TestWithParam<CdInfoRow> {};

TEST_P(CdInfo, ListsTheTracks) {
    if (!have("cd-info")) GTEST_SKIP() << "cd-info (libcdio-utils) is not installed";
    harness::TempDir dir;
    write_all(dir.path(), GetParam().write());
    Outcome run = run_in(dir.path(), "cd-info --no-device-info --no-disc-mode --nrg-file disc.nrg");
    if (GetParam().aborts) {
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("assertion failed"), std::string::npos) << run.output;
        return;
    }
    for (const std::string& line : GetParam().lines)
        EXPECT_NE(run.output.find("\n" + line), std::string::npos) << line << "\n" << run.output;
}

const std::vector<std::string> kMixedTrackList = {"  1: 00:02:00  000000", "  2: 00:04:40  000190",
                                                  "  3: 00:04:70  000220", "170: 00:05:55  000280",
                                                  "Media Catalog Number (MCN): 0123456789012"};

INSTANTIATE_TEST_SUITE_P(
    Nero, CdInfo,
    testing::Values(
        CdInfoRow{
            "v2_user_data",
            [] {
                return vdrive_test::nrg_image(mixed_two_indexes(), {2, false, Stored::cooked});
            },
            kMixedTrackList},
        // libcdio 2.1.0 knows no DAOX mode 5 (Mode 1, 2352 bytes) and calls
        // every track audio ("Unknown track format 5"); where the tracks
        // stand it reads alike.
        CdInfoRow{"v2_raw",
                  [] {
                      return vdrive_test::nrg_image(mixed_two_indexes(), {2, false, Stored::raw});
                  },
                  kMixedTrackList},
        // It reads the 0, M, S, F of a CUES cue point as one 32-bit number:
        // track 2's index 0, 00:02:40, becomes LSN 0x228 = 552. The public
        // description gives M:S:F, as the drive reads it.
        CdInfoRow{"v1_cues_read_as_numbers",
                  [] {
                      return vdrive_test::nrg_image(mixed_two_indexes(), {1, false, Stored::raw});
                  },
                  {"  1: 00:02:00  000000", "  2: 00:09:27  000552"}},
        // A cue point of index 2 stops it with an assertion (it expects
        // index 0 and index 1 of each track in turn); the drive serves it.
        CdInfoRow{"index_2_aborts",
                  [] {
                      return vdrive_test::nrg_image(vdrive_test::mixed_burn_disc(""),
                                                    {2, false, Stored::cooked});
                  },
                  {},
                  true}),
    [](const testing::TestParamInfo<CdInfoRow>& info) { return info.param.name; });

// data.iso in `dir`: a small ISO 9660 file system, as xorriso makes it.
bool make_small_iso(const std::string& dir) {
    return run_in(dir,
                  "mkdir files && echo hello >files/a.txt && "
                  "xorriso -outdev data.iso -map files / -commit")
               .status == 0;
}

// chdman 0.251 reads Nero images whose data tracks hold user data only
// ("Raw data tracks not supported" otherwise).
TEST(Chdman, TakesTheSameSectorsFromANeroImage) {
    if (!have("chdman") || !have("xorriso")) GTEST_SKIP() << "chdman or xorriso is not installed";
    harness::TempDir dir;
    ASSERT_TRUE(make_small_iso(dir.path()));
    BurnDisc iso = vdrive_test::iso_burn_disc(harness::read_file(dir.path() + "/data.iso"));
    std::int32_t data = iso.tracks.front().last + 1;
    struct Row {
        const char* name;
        BurnDisc disc;
        bool lead_in_pregap;
        std::string expected;
    } rows[] = {
        {"data_first_no_stored_pregap", iso, false, cooked_then_raw(iso, data, iso.count())},
        // With the two seconds before LBA 0 stored, as Nero stores them,
        // chdman reads the audio of the tracks after the first from where
        // their index 0 is stored, as if their pregaps were not in the file:
        // 90 sectors from LBA 40 (track 2's pregap of silence) on.
        {"stored_pregaps_misread", mixed_two_indexes(), true,
         cooked_then_raw(mixed_two_indexes(), 40, 40) +
             mixed_two_indexes().sectors.substr(40 * 2352, 90 * 2352)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_all(dir.path(),
                  vdrive_test::nrg_image(row.disc, {2, false, Stored::cooked, row.lead_in_pregap}));
        Outcome made = run_in(dir.path(),
                              "rm -f disc.chd out.bin out.cue && "
                              "chdman createcd -i disc.nrg -o disc.chd && "
                              "chdman extractcd -i disc.chd -o out.cue -ob out.bin");
        ASSERT_EQ(made.status, 0) << made.output;
        std::string out = harness::read_file(dir.path() + "/out.bin");
        EXPECT_EQ(out.size(), row.expected.size());
        EXPECT_TRUE(out == row.expected) << "the sectors chdman extracts differ";
    }
}

// iat and mdf2iso look for sync patterns and take every sector's user data:
// the data track's come first, as the ISO image it was made from.
TEST(IatAndMdf2iso, TakeTheSameDataTrack) {
    if (!have("xorriso")) GTEST_SKIP() << "xorriso is not installed";
    harness::TempDir dir;
    ASSERT_TRUE(make_small_iso(dir.path()));
    std::string iso = harness::read_file(dir.path() + "/data.iso");
    BurnDisc disc = vdrive_test::iso_burn_disc(iso);
    struct Row {
        const char* name;
        const char* tool;
        harness::Files files;
        const char* input;
    } rows[] = {
        {"iat_cdi_v2", "iat", vdrive_test::cdi_image(disc, {0x80000004, Stored::raw}), "disc.cdi"},
        {"iat_cdi_v35", "iat", vdrive_test::cdi_image(disc, {0x80000006, Stored::raw}), "disc.cdi"},
        {"iat_nrg_v2", "iat", vdrive_test::nrg_image(disc, {2, false, Stored::raw}), "disc.nrg"},
        {"mdf2iso_mdf", "mdf2iso", vdrive_test::mds_image(disc, {Stored::raw, "*.mdf"}),
         "disc.mdf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!have(row.tool)) {
            std::printf("%s is not installed: %s is not checked\n", row.tool, row.name);
            continue;
        }
        write_all(dir.path(), row.files);
        Outcome made = run_in(
            dir.path(), "rm -f out.iso && " + std::string(row.tool) + " " + row.input + " out.iso");
        ASSERT_EQ(made.status, 0) << made.output;
        std::string out = harness::read_file(dir.path() + "/out.iso");
        ASSERT_GE(out.size(), iso.size());
        EXPECT_TRUE(out.substr(0, iso.size()) == iso) << "the data track differs";
    }
}

}  // namespace
