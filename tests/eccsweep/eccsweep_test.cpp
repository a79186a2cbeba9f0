// eccsweep as a user runs it: images made in the test with known damage,
// and the fixtures with bytes damaged here; what it prints, its status, and
// every file it leaves (the repaired image equal to the undamaged one,
// sector for sector, or the damage it could not repair left as it was).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/memory_files.h"
#include "tests/eccsweep/discs.h"
#include "tests/harness/case_table.h"
#include "tests/vdrive/burner_images.h"
#include "tests/vdrive/test_images.h"
#include "vdrive/disc.h"

namespace {

using eccsweep_test::at;
using harness::Case;
using harness::Files;

// Damage done to one file of an image.
using Damage = std::function<void(Files&)>;

// `count` bytes at distinct random places of bytes `first` to 2351 of sector
// `lba` changed.
Damage random_bytes(const std::string& file, std::int32_t lba, int count, std::uint32_t seed,
                    std::size_t stride = 2352, std::size_t first = 0) {
    return [=](Files& files) {
        std::mt19937 rng(seed);
        std::vector<std::size_t> places;
        for (std::size_t i = first; i < 2352; ++i) places.push_back(i);
        std::shuffle(places.begin(), places.end(), rng);
        std::string& bytes = files.at(file);
        for (int i = 0; i < count; ++i)
            bytes[at(lba, stride) + places[static_cast<std::size_t>(i)]] ^=
                static_cast<char>(1 + rng() % 255);
    };
}

// `length` bytes from byte `from` of sector `lba` inverted.
Damage burst(const std::string& file, std::int32_t lba, std::size_t from, std::size_t length,
             std::size_t stride = 2352) {
    return [=](Files& files) {
        std::string& bytes = files.at(file);
        for (std::size_t i = from; i < from + length; ++i)
            bytes[at(lba, stride) + i] = static_cast<char>(~bytes[at(lba, stride) + i]);
    };
}

// Every byte of sector `lba` zero, as a dumper writes a sector it could not
// read.
Damage zeroed(const std::string& file, std::int32_t lba, std::size_t size = 2352) {
    return [=](Files& files) { files.at(file).replace(at(lba, size), size, size, '\0'); };
}

// Every `step`-th byte of sector `lba` from `first` on changed: far beyond
// any repair, yet another read damaged at other places completes it.
Damage every(const std::string& file, std::int32_t lba, std::size_t first, std::size_t step) {
    return [=](Files& files) {
        std::string& bytes = files.at(file);
        for (std::size_t i = first; i < 2352; i += step) bytes[at(lba) + i] ^= 0x5A;
    };
}

Files damaged(Files files, const std::vector<Damage>& damage) {
    for (const Damage& d : damage) d(files);
    return files;
}

const Files kMixed = eccsweep_test::mixed_cue().files;
const std::string kMixedBin = kMixed.at("disc.bin");

// The cue sheet of the mixed disc, naming another data file.
std::string mixed_cue_naming(const std::string& name) {
    std::string sheet = kMixed.at("disc.cue");
    sheet.replace(sheet.find("disc.bin"), 8, name);
    return sheet;
}

const std::string kMixedTable =
    "track  mode     sectors      good  repaired  uncorrectable  unchecked\n";
const std::string kMixedAudio =
    "    2  audio        180         0         0              0        180\n"
    "    3  audio         60         0         0              0         60\n";

std::string mixed_summary(const std::string& track1, const std::string& all) {
    return "disc.cue: 280 sectors in 3 tracks\n" + kMixedTable + track1 + kMixedAudio + all;
}

Files with(Files files, const std::string& name, const std::string& bytes) {
    files[name] = bytes;
    return files;
}

class Sweep : public testing::TestWithParam<Case> {};

TEST_P(Sweep, Run) {
    harness::expect_case("eccsweep", GetParam());
}

const Files kRandom =
    damaged(kMixed, {random_bytes("disc.bin", 5, 40, 1), random_bytes("disc.bin", 17, 12, 2)});
const Files kZeroedAndRandom =
    damaged(kMixed, {zeroed("disc.bin", 20), random_bytes("disc.bin", 5, 40, 3)});

INSTANTIATE_TEST_SUITE_P(
    MixedDisc, Sweep,
    testing::Values(
        Case{"undamaged",
             {"disc.cue"},
             kMixed,
             mixed_summary(
                 "    1  Mode 1        40        40         0              0          0\n",
                 "  all               280        40         0              0        240\n") +
                 "nothing repaired: nothing written\n",
             "",
             0,
             kMixed},
        Case{"random_bytes",
             {"disc.cue"},
             kRandom,
             mixed_summary(
                 "    1  Mode 1        40        38         2              0          0\n",
                 "  all               280        38         2              0        240\n") +
                 "written: disc.fixed.cue, disc.fixed.bin\n",
             "",
             1,
             with(with(kRandom, "disc.fixed.bin", kMixedBin), "disc.fixed.cue",
                  mixed_cue_naming("disc.fixed.bin"))},
        Case{"burst_of_sixty_four",
             {"disc.cue"},
             damaged(kMixed, {burst("disc.bin", 30, 1000, 64)}),
             mixed_summary(
                 "    1  Mode 1        40        39         1              0          0\n",
                 "  all               280        39         1              0        240\n") +
                 "written: disc.fixed.cue, disc.fixed.bin\n",
             "",
             1,
             with(with(damaged(kMixed, {burst("disc.bin", 30, 1000, 64)}), "disc.fixed.bin",
                       kMixedBin),
                  "disc.fixed.cue", mixed_cue_naming("disc.fixed.bin"))},
        // Sync and header gone: the address comes from the sector's place.
        Case{
            "sync_and_header",
            {"disc.cue"},
            damaged(kMixed, {burst("disc.bin", 12, 0, 16)}),
            mixed_summary(
                "    1  Mode 1        40        39         1              0          0\n",
                "  all               280        39         1              0        240\n") +
                "written: disc.fixed.cue, disc.fixed.bin\n",
            "",
            1,
            with(with(damaged(kMixed, {burst("disc.bin", 12, 0, 16)}), "disc.fixed.bin", kMixedBin),
                 "disc.fixed.cue", mixed_cue_naming("disc.fixed.bin"))},
        // What can be repaired is; the zeroed sector stays as it was.
        Case{"zeroed_and_random",
             {"disc.cue"},
             kZeroedAndRandom,
             mixed_summary(
                 "    1  Mode 1        40        38         1              1          0\n",
                 "  all               280        38         1              1        240\n") +
                 "uncorrectable: 20\n"
                 "written: disc.fixed.cue, disc.fixed.bin\n",
             "",
             2,
             with(with(kZeroedAndRandom, "disc.fixed.bin",
                       damaged(kMixed, {zeroed("disc.bin", 20)}).at("disc.bin")),
                  "disc.fixed.cue", mixed_cue_naming("disc.fixed.bin"))},
        Case{"beyond_repair",
             {"disc.cue"},
             damaged(kMixed, {random_bytes("disc.bin", 8, 400, 4), zeroed("disc.bin", 9),
                              zeroed("disc.bin", 10), zeroed("disc.bin", 39)}),
             mixed_summary(
                 "    1  Mode 1        40        36         0              4          0\n",
                 "  all               280        36         0              4        240\n") +
                 "uncorrectable: 8-10, 39\n"
                 "hopeless: 1 of the uncorrectable, beyond any repair at a first look\n"
                 "nothing repaired: nothing written\n",
             "",
             2,
             damaged(kMixed, {random_bytes("disc.bin", 8, 400, 4), zeroed("disc.bin", 9),
                              zeroed("disc.bin", 10), zeroed("disc.bin", 39)})},
        Case{"check_only",
             {"--check", "disc.cue"},
             kRandom,
             mixed_summary(
                 "    1  Mode 1        40        38         2              0          0\n",
                 "  all               280        38         2              0        240\n") +
                 "checked only: nothing written\n",
             "",
             1,
             kRandom},
        Case{"output_named",
             {"disc.cue", "-o", "good.cue"},
             kRandom,
             mixed_summary(
                 "    1  Mode 1        40        38         2              0          0\n",
                 "  all               280        38         2              0        240\n") +
                 "written: good.cue, good.bin\n",
             "",
             1,
             with(with(kRandom, "good.bin", kMixedBin), "good.cue", mixed_cue_naming("good.bin"))}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The disc with a Mode 2 track.
using eccsweep_test::XaDisc;
const Files kXa = eccsweep_test::xa_disc();
const Files kXaCooked = eccsweep_test::xa_disc(true);

std::string xa_sheet_naming(const Files& disc, const std::string& name) {
    std::string sheet = disc.at("xa.cue");
    sheet.replace(sheet.find("xa.bin"), 6, name);
    return sheet;
}

Files xa_fixed(const Files& damaged_disc, const Files& disc, const std::string& fixed_bin) {
    return with(with(damaged_disc, "xa.fixed.bin", fixed_bin), "xa.fixed.cue",
                xa_sheet_naming(disc, "xa.fixed.bin"));
}

std::string xa_summary(const std::string& rows) {
    return "xa.cue: 40 sectors in 3 tracks\n" + kMixedTable + rows;
}

// In the file of the cooked disc, the Mode 2 sectors are 2336 bytes long.
std::size_t cooked_at(std::int32_t lba) {
    return at(XaDisc::kMode2Start) + static_cast<std::size_t>(lba - XaDisc::kMode2Start) * 2336;
}

// Forty bytes of the user data of the Form 1 sector at LBA 13.
const Files kXaCookedDamaged = damaged(kXaCooked, {[](Files& files) {
                                           std::string& bytes = files.at("xa.bin");
                                           for (std::size_t i = 100; i < 140; ++i)
                                               bytes[cooked_at(13) + i] ^= 0x77;
                                       }});

const Files kXaDamaged =
    damaged(kXa, {random_bytes("xa.bin", 12, 30, 5, 2352, 16), burst("xa.bin", 15, 12, 4),
                  burst("xa.bin", 21, 20, 4), burst("xa.bin", 26, 0, 12)});

INSTANTIATE_TEST_SUITE_P(
    Mode2, Sweep,
    testing::Values(
        Case{"undamaged",
             {"xa.cue"},
             kXa,
             xa_summary("    1  Mode 1        10        10         0              0          0\n"
                        "    2  Mode 2        20        15         0              0          5\n"
                        "    3  audio         10         0         0              0         10\n"
                        "  all                40        25         0              0         15\n") +
                 "nothing repaired: nothing written\n",
             "",
             0,
             kXa},
        // Form 1 user data, a Form 1 header, a Form 2 subheader copy, the
        // sync of a Form 2 sector whose EDC was left zero.
        Case{"repaired",
             {"xa.cue"},
             kXaDamaged,
             xa_summary("    1  Mode 1        10        10         0              0          0\n"
                        "    2  Mode 2        20        12         4              0          4\n"
                        "    3  audio         10         0         0              0         10\n"
                        "  all                40        22         4              0         14\n") +
                 "written: xa.fixed.cue, xa.fixed.bin\n",
             "",
             1,
             xa_fixed(kXaDamaged, kXa, kXa.at("xa.bin"))},
        // Form 2 has no parity: damage in its user data is only found.
        Case{"form2_user_data",
             {"xa.cue"},
             damaged(kXa, {burst("xa.bin", 22, 500, 1)}),
             xa_summary("    1  Mode 1        10        10         0              0          0\n"
                        "    2  Mode 2        20        14         0              1          5\n"
                        "    3  audio         10         0         0              0         10\n"
                        "  all                40        24         0              1         15\n") +
                 "uncorrectable: 22\n"
                 "nothing repaired: nothing written\n",
             "",
             2,
             damaged(kXa, {burst("xa.bin", 22, 500, 1)})},
        // A never-read Mode 2 sector is all zero, which would otherwise pass
        // for a Form 1 sector of zero user data.
        Case{"zeroed",
             {"xa.cue"},
             damaged(kXa, {zeroed("xa.bin", 11)}),
             xa_summary("    1  Mode 1        10        10         0              0          0\n"
                        "    2  Mode 2        20        14         0              1          5\n"
                        "    3  audio         10         0         0              0         10\n"
                        "  all                40        24         0              1         15\n") +
                 "uncorrectable: 11\n"
                 "nothing repaired: nothing written\n",
             "",
             2,
             damaged(kXa, {zeroed("xa.bin", 11)})},
        // Stored as 2336 bytes after the header: repaired in place, the
        // file keeping its layout.
        Case{"cooked",
             {"xa.cue"},
             kXaCookedDamaged,
             xa_summary("    1  Mode 1        10        10         0              0          0\n"
                        "    2  Mode 2        20        14         1              0          5\n"
                        "    3  audio         10         0         0              0         10\n"
                        "  all                40        24         1              0         15\n") +
                 "written: xa.fixed.cue, xa.fixed.bin\n",
             "",
             1,
             xa_fixed(kXaCookedDamaged, kXaCooked, kXaCooked.at("xa.bin"))}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Two dumps of the mixed disc, as cue sheets with their own data files.
Files two_dumps(const std::string& a_bin, const std::string& b_bin) {
    return {{"a.cue", mixed_cue_naming("a.bin")},
            {"a.bin", a_bin},
            {"b.cue", mixed_cue_naming("b.bin")},
            {"b.bin", b_bin}};
}

const std::string kTwoDumpsTable =
    "a.cue + b.cue: 280 sectors in 3 tracks, 2 dumps\n" + kMixedTable;

// Sector 3 damaged in both dumps at other places, each far beyond repair;
// sector 6 zeroed in the first only; sector 9 damaged alike in both.
const Files kDisagreeing =
    two_dumps(damaged(kMixed, {every("disc.bin", 3, 12, 7), zeroed("disc.bin", 6),
                               random_bytes("disc.bin", 9, 500, 6)})
                  .at("disc.bin"),
              damaged(kMixed, {every("disc.bin", 3, 15, 7), random_bytes("disc.bin", 9, 500, 6)})
                  .at("disc.bin"));

Files fixed_from_two(const Files& dumps, const std::string& fixed_bin) {
    return with(with(dumps, "a.fixed.bin", fixed_bin), "a.fixed.cue",
                mixed_cue_naming("a.fixed.bin"));
}

INSTANTIATE_TEST_SUITE_P(
    Dumps, Sweep,
    testing::Values(
        Case{"disagreeing",
             {"a.cue", "b.cue"},
             kDisagreeing,
             kTwoDumpsTable +
                 "    1  Mode 1        40        37         2              1          0\n" +
                 kMixedAudio +
                 "  all               280        37         2              1        240\n"
                 "uncorrectable: 9\n"
                 "hopeless: 1 of the uncorrectable, beyond any repair at a first look\n"
                 "the dumps disagree: 3, 6\n"
                 "written: a.fixed.cue, a.fixed.bin\n",
             "",
             2,
             fixed_from_two(kDisagreeing,
                            damaged(kMixed, {random_bytes("disc.bin", 9, 500, 6)}).at("disc.bin"))},
        Case{"second_good",
             {"a.cue", "b.cue"},
             two_dumps(damaged(kMixed, {zeroed("disc.bin", 4)}).at("disc.bin"), kMixedBin),
             kTwoDumpsTable +
                 "    1  Mode 1        40        39         1              0          0\n" +
                 kMixedAudio +
                 "  all               280        39         1              0        240\n"
                 "the dumps disagree: 4\n"
                 "written: a.fixed.cue, a.fixed.bin\n",
             "",
             1,
             fixed_from_two(two_dumps(damaged(kMixed, {zeroed("disc.bin", 4)}).at("disc.bin"),
                                      kMixedBin),
                            kMixedBin)},
        // The first dump good, the second damaged: nothing to write.
        Case{"first_good",
             {"a.cue", "b.cue"},
             two_dumps(kMixedBin, damaged(kMixed, {zeroed("disc.bin", 1)}).at("disc.bin")),
             kTwoDumpsTable +
                 "    1  Mode 1        40        40         0              0          0\n" +
                 kMixedAudio +
                 "  all               280        40         0              0        240\n"
                 "the dumps disagree: 1\n"
                 "nothing repaired: nothing written\n",
             "",
             0,
             two_dumps(kMixedBin, damaged(kMixed, {zeroed("disc.bin", 1)}).at("disc.bin"))},
        Case{"another_disc",
             {"a.cue", "b.cue"},
             {{"a.cue", mixed_cue_naming("a.bin")},
              {"a.bin", kMixedBin},
              {"b.cue", mixed_cue_naming("b.bin")},
              {"b.bin", kMixedBin.substr(0, kMixedBin.size() - 2352)}},
             "",
             "eccsweep: b.cue is no dump of the disc in a.cue: it holds 279 sectors, a.cue 280\n",
             3}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// C2 pointers of a disc of `sectors` sectors (294 bytes each, a bit a byte,
// most significant first) flagging `length` bytes of sector `lba` from
// `from` on; `sectors` may be fewer than the disc's, for a drive's file cut
// short.
struct Flagged {
    std::int32_t lba;
    std::size_t from, length;
};
std::string c2_pointers(std::int32_t sectors, const std::vector<Flagged>& flagged) {
    std::string bits(static_cast<std::size_t>(sectors) * 294, '\0');
    for (const Flagged& f : flagged) {
        for (std::size_t i = f.from; i < f.from + f.length; ++i) {
            std::size_t byte = static_cast<std::size_t>(f.lba) * 294 + i / 8;
            bits[byte] =
                static_cast<char>(static_cast<unsigned char>(bits[byte]) | 0x80 >> (i % 8));
        }
    }
    return bits;
}

// A burst of 256 bytes in sector 7: past what any repair corrects from the
// bytes alone, but not once the drive's pointers say where it is.
const Files kLongBurst = damaged(kMixed, {burst("disc.bin", 7, 300, 256)});
const std::string kBurstFlagged = c2_pointers(280, {{7, 300, 256}});
const std::string kOneRepaired =
    mixed_summary("    1  Mode 1        40        39         1              0          0\n",
                  "  all               280        39         1              0        240\n") +
    "written: disc.fixed.cue, disc.fixed.bin\n";

Files repaired_with(const Files& inputs) {
    return with(with(inputs, "disc.fixed.bin", kMixedBin), "disc.fixed.cue",
                mixed_cue_naming("disc.fixed.bin"));
}

const Files kBeside = with(kLongBurst, "disc.c2", kBurstFlagged);
const Files kNamed = with(kLongBurst, "drive.c2", kBurstFlagged);
const Files kCutShort = with(kLongBurst, "disc.c2", c2_pointers(8, {{7, 300, 256}}));
// Good bytes flagged in sector 7 (as many as its checks allow beside the
// burst) and in the good sector 3, none of the 12 bad bytes of sector 17.
const Files kPartlyWrong =
    with(damaged(kLongBurst, {random_bytes("disc.bin", 17, 12, 2)}), "disc.c2",
         c2_pointers(280, {{7, 298, 260}, {7, 1800, 4}, {3, 500, 200}}));
const Files kWrongLength = with(kLongBurst, "disc.c2", std::string(1000, '\xff'));

INSTANTIATE_TEST_SUITE_P(
    C2Pointers, Sweep,
    testing::Values(
        Case{"long_burst_without_pointers",
             {"disc.cue"},
             kLongBurst,
             mixed_summary(
                 "    1  Mode 1        40        39         0              1          0\n",
                 "  all               280        39         0              1        240\n") +
                 "uncorrectable: 7\n"
                 "hopeless: 1 of the uncorrectable, beyond any repair at a first look\n"
                 "nothing repaired: nothing written\n",
             "",
             2,
             kLongBurst},
        Case{"beside_the_dump", {"disc.cue"}, kBeside, kOneRepaired, "", 1, repaired_with(kBeside)},
        Case{"named_by_option",
             {"--c2", "drive.c2", "disc.cue"},
             kNamed,
             kOneRepaired,
             "",
             1,
             repaired_with(kNamed)},
        Case{"named_with_equals",
             {"disc.cue", "--c2=drive.c2"},
             kNamed,
             kOneRepaired,
             "",
             1,
             repaired_with(kNamed)},
        // A file with the pointers of the first 8 sectors: the rest have none.
        Case{"file_cut_short",
             {"disc.cue"},
             kCutShort,
             kOneRepaired,
             "",
             1,
             repaired_with(kCutShort)},
        Case{"partly_wrong",
             {"disc.cue"},
             kPartlyWrong,
             mixed_summary(
                 "    1  Mode 1        40        38         2              0          0\n",
                 "  all               280        38         2              0        240\n") +
                 "written: disc.fixed.cue, disc.fixed.bin\n",
             "",
             1,
             repaired_with(kPartlyWrong)},
        Case{"wrong_length",
             {"disc.cue"},
             kWrongLength,
             "",
             "-ERR eccsweep: the C2 pointers disc.c2 hold 1000 bytes, not 294 for each of the 280 "
             "sectors of disc.cue\n",
             3,
             kWrongLength},
        Case{"longer_than_the_disc",
             {"disc.cue", "--c2", "drive.c2"},
             with(kLongBurst, "drive.c2", c2_pointers(281, {})),
             "",
             "-ERR eccsweep: the C2 pointers drive.c2 hold 82614 bytes, not 294 for each of the "
             "280 sectors of disc.cue\n",
             3,
             with(kLongBurst, "drive.c2", c2_pointers(281, {}))},
        Case{"named_file_missing",
             {"disc.cue", "--c2", "none.c2"},
             kLongBurst,
             "",
             "-ERR eccsweep: the C2 pointers none.c2 cannot be read\n",
             3,
             kLongBurst},
        Case{"output_over_the_pointers",
             {"disc.cue", "-o", "disc.c2"},
             kBeside,
             "",
             "eccsweep: the repaired image would be written over disc.c2, a file of an input "
             "(--output names another place)\n",
             3,
             kBeside}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Three dumps of a Form 2 sector, which has no parity, each damaged at
// another place: their byte-wise majority is the sector.
TEST(Dumps, MajorityOfThree) {
    Files files;
    std::vector<std::string> names = {"a", "b", "c"};
    for (std::size_t d = 0; d < names.size(); ++d) {
        Files dump = damaged(kXa, {burst("xa.bin", 23, 100 + 600 * d, 300)});
        std::string sheet = xa_sheet_naming(kXa, names[d] + ".bin");
        files[names[d] + ".cue"] = sheet;
        files[names[d] + ".bin"] = dump.at("xa.bin");
    }
    harness::Run run = harness::run(
        "eccsweep", {.args = {"a.cue", "b.cue", "c.cue", "--report", "r.json"}, .files = files});
    ASSERT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.files.at("a.fixed.bin"), kXa.at("xa.bin"));
    EXPECT_NE(run.files.at("r.json").find("{\"lba\": 23, \"msf\": \"00:02:23\", \"track\": 2, "
                                          "\"mode\": \"form2\", \"verdict\": \"repaired\", "
                                          "\"changed\": 300, \"source\": 0, \"disagree\": true}"),
              std::string::npos)
        << run.files.at("r.json");
}

// The mixed disc in every format the image drive opens, two sectors of its
// data track damaged in the stored file: each file of the image is copied
// with the sectors repaired, and the sheet names the copies.
struct FormatCase {
    std::string name;
    std::function<eccsweep_test::MixedImage()> image;
    std::string summary;
    // Each file the repaired image has: its name, and the input file it
    // equals; the sheet is the input sheet with the names it gives its files
    // replaced.
    std::vector<std::pair<std::string, std::string>> copies;
    std::vector<std::pair<std::string, std::string>> renames;  // as written, "new"
};

std::ostream& operator<<(std::ostream& os, const FormatCase& c) {
    return os << c.name;
}

// Where names ignore letter case (Windows), an image's file opens by the
// sheet's own spelling of its name, and its repaired copy takes that
// spelling: the sheets' "track3.bin" and "ISOFS-M1.BIN" name files stored as
// "TRACK3.BIN" and "isofs-m1.bin", which is how the copies are named elsewhere.
std::string as_opened(std::string text) {
    if (!harness::on_windows()) return text;
    static const std::pair<std::string_view, std::string_view> kSheetSpelling[] = {
        {"disc.fixed.3.BIN", "disc.fixed.3.bin"}, {"isofs-m1.fixed.bin", "isofs-m1.fixed.BIN"}};
    for (auto [on_disk, in_sheet] : kSheetSpelling) {
        for (std::size_t at = text.find(on_disk); at != std::string::npos;
             at = text.find(on_disk, at + in_sheet.size()))
            text.replace(at, on_disk.size(), in_sheet);
    }
    return text;
}

class Formats : public testing::TestWithParam<FormatCase> {};

TEST_P(Formats, RepairedInTheImagesOwnLayout) {
    const FormatCase& c = GetParam();
    eccsweep_test::MixedImage image = c.image();
    Files disc = damaged(image.files, {random_bytes(image.data, 3, 30, 7, image.stride),
                                       burst(image.data, 33, 300, 50, image.stride)});
    harness::Run run = harness::run("eccsweep", {.args = {image.open}, .files = disc});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
    std::string written;
    for (const auto& [name, from] : c.copies)
        written += (written.empty() ? " " : ", ") + as_opened(name);
    EXPECT_EQ(run.out, c.summary + "written:" + written + "\n");
    Files expected = disc;
    for (const auto& [name, from] : c.copies) {
        std::string bytes = image.files.at(from);
        if (from == image.open) {
            for (const auto& [written, renamed] : c.renames) {
                for (std::size_t found = bytes.find(written); found != std::string::npos;
                     found = bytes.find(written, found + renamed.size()))
                    bytes.replace(found, written.size(), as_opened(renamed));
            }
        }
        expected[as_opened(name)] = bytes;
    }
    for (const auto& [name, bytes] : expected) {
        ASSERT_TRUE(run.files.count(name)) << name;
        EXPECT_TRUE(run.files.at(name) == bytes) << name << " differs";
    }
    EXPECT_EQ(run.files.size(), expected.size());
}

const std::string kFormatTrack1 =
    "    1  Mode 1        40        38         2              0          0\n";

INSTANTIATE_TEST_SUITE_P(
    MixedDisc, Formats,
    testing::Values(
        FormatCase{
            "cue",
            eccsweep_test::mixed_cue,
            mixed_summary(kFormatTrack1,
                          "  all               280        38         2              0        "
                          "240\n"),
            {{"disc.fixed.cue", "disc.cue"}, {"disc.fixed.bin", "disc.bin"}},
            {{"\"disc.bin\"", "\"disc.fixed.bin\""}}},
        FormatCase{
            "cue_in_three_files",
            eccsweep_test::mixed_cue_in_three_files,
            mixed_summary(kFormatTrack1,
                          "  all               280        38         2              0        "
                          "240\n"),
            {{"disc.fixed.cue", "disc.cue"},
             {"disc.fixed.1.bin", "data.bin"},
             {"disc.fixed.2.bin", "Track 2.bin"},
             {"disc.fixed.3.BIN", "TRACK3.BIN"}},
            {{"\"data.bin\"", "\"disc.fixed.1.bin\""},
             {"\"Track 2.bin\"", "\"disc.fixed.2.bin\""},
             {"\"track3.bin\"", "\"disc.fixed.3.BIN\""}}},
        FormatCase{
            "cue_with_pregap_command",
            eccsweep_test::mixed_cue_with_pregap_command,
            mixed_summary(kFormatTrack1,
                          "  all               280        38         2              0        "
                          "240\n"),
            {{"disc.fixed.cue", "disc.cue"}, {"disc.fixed.bin", "disc.bin"}},
            {{"\"disc.bin\"", "\"disc.fixed.bin\""}}},
        FormatCase{"clonecd",
                   eccsweep_test::mixed_clonecd,
                   "disc.ccd: 280 sectors in 3 tracks\n" + kMixedTable + kFormatTrack1 +
                       kMixedAudio +
                       "  all               280        38         2              0        240\n",
                   {{"disc.fixed.ccd", "disc.ccd"},
                    {"disc.fixed.img", "disc.img"},
                    {"disc.fixed.sub", "disc.sub"}},
                   {}},
        FormatCase{"cdrdao",
                   eccsweep_test::mixed_cdrdao,
                   "disc.toc: 280 sectors in 3 tracks\n" + kMixedTable + kFormatTrack1 +
                       kMixedAudio +
                       "  all               280        38         2              0        240\n",
                   {{"disc.fixed.toc", "disc.toc"}, {"disc.fixed.bin", "disc.bin"}},
                   {{"\"disc.bin\"", "\"disc.fixed.bin\""}}}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// Images whose own layout is not written back (Nero, Alcohol, DiscJuggler)
// come out as raw sectors with a cue sheet: read back through the image
// drive, the copy is the disc the image was written from, sector for
// sector, with the layout the image carries (sessions, modes, flags,
// indexes, codes, CD-Text) and its subchannel where it keeps one.
struct RawCopyCase {
    const char* name;
    std::function<vdrive_test::BurnDisc()> disc;
    std::function<Files(const vdrive_test::BurnDisc&)> write;
    std::string open;
    std::vector<std::string> written;  // in the order "written:" names them
    bool subchannel;
};

void PrintTo(const RawCopyCase& c, std::ostream* os) {
    *os << c.name;
}

// The disc with its Mode 1 sectors carrying their error fields.
vdrive_test::BurnDisc checked(vdrive_test::BurnDisc disc) {
    for (const vdrive_test::BurnTrack& track : disc.tracks) {
        if (track.mode != vdrive::TrackMode::mode1) continue;
        for (std::int32_t lba = track.first; lba <= track.last; ++lba)
            disc.sectors.replace(static_cast<std::size_t>(lba) * 2352, 2352,
                                 eccsweep_test::mode1_sector(lba));
    }
    return disc;
}

vdrive::Disc opened(const Files& files, const std::string& name) {
    platform::MemoryFiles memory;
    for (const auto& [file, bytes] : files) memory.put("/d/" + file, bytes);
    vdrive::Disc disc;
    std::string why;
    EXPECT_TRUE(vdrive::open_disc(memory, "/d/" + name, disc, why)) << name << ": " << why;
    return disc;
}

class RawCopy : public testing::TestWithParam<RawCopyCase> {};

TEST_P(RawCopy, ReadsBackAsTheDisc) {
    const RawCopyCase& c = GetParam();
    vdrive_test::BurnDisc disc = c.disc();
    Files image = c.write(disc);
    // Two sectors of the first data track damaged: random bytes and a burst.
    vdrive_test::BurnDisc hurt = disc;
    const vdrive_test::BurnTrack& data = *std::find_if(
        disc.tracks.begin(), disc.tracks.end(),
        [](const vdrive_test::BurnTrack& t) { return t.mode != vdrive::TrackMode::audio; });
    std::mt19937 rng(5);
    for (int i = 0; i < 30; ++i)
        hurt.sectors[static_cast<std::size_t>(data.first + 2) * 2352 + 16 + rng() % 2000] ^= 0x5A;
    for (std::size_t i = 300; i < 350; ++i)
        hurt.sectors[static_cast<std::size_t>(data.first + 20) * 2352 + i] ^= 0xFF;
    harness::Run run = harness::run("eccsweep", {.args = {c.open}, .files = c.write(hurt)});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1) << run.out;
    std::string written;
    for (const std::string& name : c.written) written += (written.empty() ? " " : ", ") + name;
    EXPECT_NE(run.out.find("written:" + written + "\n"), std::string::npos) << run.out;

    vdrive::Disc source = opened(image, c.open);
    vdrive::Disc copy = opened(run.files, c.written.front());
    const vdrive::Image& want = source.image;
    const vdrive::Image& got = copy.image;
    ASSERT_EQ(got.tracks.size(), want.tracks.size()) << run.files[c.written.front()];
    for (std::size_t n = 0; n < want.tracks.size(); ++n) {
        SCOPED_TRACE("track " + std::to_string(n + 1));
        const vdrive::Track& a = want.tracks[n];
        const vdrive::Track& b = got.tracks[n];
        EXPECT_EQ(b.session, a.session);
        EXPECT_EQ(b.mode, a.mode);
        EXPECT_EQ(int{b.control}, int{a.control});
        EXPECT_EQ(b.start, a.start);
        EXPECT_EQ(b.first, a.first);
        EXPECT_EQ(b.last, a.last);
        EXPECT_EQ(b.indexes, a.indexes);
        EXPECT_EQ(b.isrc, a.isrc);
    }
    EXPECT_EQ(got.sectors, want.sectors);
    EXPECT_EQ(got.catalog, want.catalog);
    EXPECT_EQ(got.cd_text, want.cd_text);
    std::uint8_t sector[2352], block[96];
    for (const vdrive_test::BurnTrack& track : disc.tracks) {
        for (std::int32_t lba = track.start; lba <= track.last; ++lba) {
            ASSERT_TRUE(vdrive::read_raw_sector(copy, lba, sector)) << lba;
            ASSERT_TRUE(std::string(reinterpret_cast<char*>(sector), 2352) ==
                        disc.sectors.substr(static_cast<std::size_t>(lba) * 2352, 2352))
                << "LBA " << lba;
            if (!c.subchannel) continue;
            ASSERT_TRUE(vdrive::read_subchannel_block(copy, lba, block));
            ASSERT_TRUE(std::string(reinterpret_cast<char*>(block), 96) ==
                        disc.blocks.substr(static_cast<std::size_t>(lba) * 96, 96))
                << "subchannel of LBA " << lba;
        }
    }
}

vdrive_test::BurnDisc mixed_burn() {
    return checked(vdrive_test::mixed_burn_disc(""));
}
// With two CD-Text packs besides.
vdrive_test::BurnDisc mixed_burn_with_subchannel() {
    vdrive_test::BurnDisc disc =
        checked(vdrive_test::mixed_burn_disc(vdrive_test::make_sub_file(280)));
    disc.cd_text = vdrive_test::two_cd_text_packs();
    return disc;
}
vdrive_test::BurnDisc extra_burn() {
    return checked(vdrive_test::extra_burn_disc());
}
vdrive_test::BurnDisc xa_burn_with_subchannel() {
    vdrive_test::BurnDisc disc = vdrive_test::xa_burn_disc();
    disc.blocks = vdrive_test::make_sub_file(disc.count());
    return disc;
}

INSTANTIATE_TEST_SUITE_P(
    Burners, RawCopy,
    testing::Values(
        RawCopyCase{"nrg_with_subchannel",
                    mixed_burn_with_subchannel,
                    [](const vdrive_test::BurnDisc& d) {
                        return vdrive_test::nrg_image(
                            d, {2, false, vdrive_test::Stored::with_subchannel, true});
                    },
                    "disc.nrg",
                    {"disc.fixed.cue", "disc.fixed.bin", "disc.fixed.sub", "disc.fixed.cdt"},
                    true},
        RawCopyCase{
            "nrg_cd_extra",
            extra_burn,
            [](const vdrive_test::BurnDisc& d) {
                return vdrive_test::nrg_image(d, {1, false, vdrive_test::Stored::raw, true});
            },
            "disc.nrg",
            {"disc.fixed.cue", "disc.fixed.1.bin", "disc.fixed.2.bin"},
            false},
        RawCopyCase{
            "mds_xa_subchannel",
            xa_burn_with_subchannel,
            [](const vdrive_test::BurnDisc& d) {
                return vdrive_test::mds_image(d, {vdrive_test::Stored::with_subchannel, "*.mdf"});
            },
            "disc.mds",
            {"disc.fixed.cue", "disc.fixed.bin", "disc.fixed.sub"},
            true},
        RawCopyCase{"cdi",
                    mixed_burn,
                    [](const vdrive_test::BurnDisc& d) {
                        return vdrive_test::cdi_image(d, {0x80000006, vdrive_test::Stored::raw});
                    },
                    "disc.cdi",
                    {"disc.fixed.cue", "disc.fixed.bin"},
                    false}),
    [](const testing::TestParamInfo<RawCopyCase>& info) { return info.param.name; });

// Raw sectors alone: the repaired copy and a cue sheet for it, the
// subchannel file beside them copied too; a dump whose first sector lost its
// sync and header opens all the same (the sectors after it are raw), and the
// repair gives it back.
TEST(RawSectors, RepairedWithASheet) {
    const std::string bin = kMixedBin.substr(0, 40 * 2352);
    const std::string sub(40 * 96, '\x40');
    struct Row {
        const char* what;
        Files files;
        int sector, offset, length;  // the damage
        const char* written;
    } rows[] = {
        {"with its subchannel",
         {{"d.bin", bin}, {"d.sub", sub}},
         2,
         12,
         3,
         "written: d.fixed.cue, d.fixed.bin, d.fixed.sub\n"},
        {"first sector without its sync",
         {{"d.bin", bin}},
         0,
         0,
         16,
         "written: d.fixed.cue, d.fixed.bin\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Files disc = damaged(row.files, {burst("d.bin", row.sector, row.offset, row.length)});
        harness::Run run = harness::run("eccsweep", {.args = {"d.bin"}, .files = disc});
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out,
                  "d.bin: 40 sectors in 1 track\n" + kMixedTable +
                      "    1  Mode 1        40        39         1              0          0\n"
                      "  all                40        39         1              0          0\n" +
                      row.written);
        EXPECT_TRUE(run.files["d.fixed.bin"] == bin);
        EXPECT_EQ(run.files["d.fixed.cue"],
                  "FILE \"d.fixed.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
        if (row.files.count("d.sub")) {
            EXPECT_EQ(run.files["d.fixed.sub"], sub);
        }
    }
}

// The report of a small disc, whole.
TEST(Report, EverySectorOnALine) {
    std::string bin = kMixedBin.substr(0, 3 * 2352);
    Files disc = damaged({{"d.bin", bin}}, {burst("d.bin", 1, 700, 5)});
    harness::Run run =
        harness::run("eccsweep", {.args = {"--check", "--report=r.json", "d.bin"}, .files = disc});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.files["r.json"],
        "{\"images\": [\"d.bin\"],\n"
        " \"sectors\": [\n"
        "  {\"lba\": 0, \"msf\": \"00:02:00\", \"track\": 1, \"mode\": \"mode1\", \"verdict\": "
        "\"good\", \"changed\": 0, \"source\": 1},\n"
        "  {\"lba\": 1, \"msf\": \"00:02:01\", \"track\": 1, \"mode\": \"mode1\", \"verdict\": "
        "\"repaired\", \"changed\": 5, \"source\": 1},\n"
        "  {\"lba\": 2, \"msf\": \"00:02:02\", \"track\": 1, \"mode\": \"mode1\", \"verdict\": "
        "\"good\", \"changed\": 0, \"source\": 1}\n"
        " ],\n"
        " \"summary\": {\"sectors\": 3, \"good\": 2, \"repaired\": 1, \"uncorrectable\": 0, "
        "\"unchecked\": 0, \"disagree\": 0},\n"
        " \"written\": [],\n"
        " \"status\": 1}\n");
}

TEST(Report, UncheckedSectorsSayWhy) {
    harness::Run run =
        harness::run("eccsweep", {.args = {"-c", "-r", "r.json", "xa.cue"}, .files = kXa});
    EXPECT_EQ(run.status, 0);
    const std::string& report = run.files["r.json"];
    EXPECT_NE(
        report.find("{\"lba\": 25, \"msf\": \"00:02:25\", \"track\": 2, \"mode\": \"form2\", "
                    "\"verdict\": \"unchecked\", \"changed\": 0, \"source\": 1, \"why\": \"no "
                    "EDC recorded\"}"),
        std::string::npos)
        << report;
    EXPECT_NE(report.find("{\"lba\": 39, \"msf\": \"00:02:39\", \"track\": 3, \"mode\": \"audio\", "
                          "\"verdict\": \"unchecked\", \"changed\": 0, \"source\": 1, \"why\": "
                          "\"audio\"}"),
              std::string::npos)
        << report;
}

const std::string kNotAnImage = "notes, not a disc\n";

INSTANTIATE_TEST_SUITE_P(
    BadInput, Sweep,
    testing::Values(
        Case{"no_image",
             {},
             {},
             "",
             "eccsweep: no image given (eccsweep --help tells how to call it)\n",
             3,
             Files{}},
        Case{"unknown_option",
             {"--fix", "disc.cue"},
             kMixed,
             "",
             "eccsweep: unknown option '--fix'\n",
             3,
             kMixed},
        Case{"output_without_a_name",
             {"disc.cue", "--output"},
             kMixed,
             "",
             "eccsweep: option '--output' needs a file name\n",
             3,
             kMixed},
        Case{"missing",
             {"gone.cue"},
             {},
             "",
             "eccsweep: gone.cue cannot be read: No such file or directory\n",
             3,
             Files{}},
        Case{"not_an_image",
             {"notes.txt"},
             {{"notes.txt", kNotAnImage}},
             "",
             "eccsweep: notes.txt is no disc image: it starts without the sync pattern of raw "
             "sectors and has no volume descriptor at sector 16 of 2048-byte sectors\n",
             3,
             Files{{"notes.txt", kNotAnImage}}},
        Case{"output_over_an_input",
             {"disc.cue", "--output", "disc.bin"},
             kRandom,
             "",
             "eccsweep: the repaired image would be written over disc.bin, a file of an input "
             "(--output names another place)\n",
             3,
             kRandom},
        Case{"report_over_an_input",
             {"disc.cue", "--report", "disc.cue"},
             kRandom,
             "",
             "eccsweep: the report would be written over disc.cue, a file of an input\n",
             3,
             kRandom}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(BadInput, IsoImageIsRefusedWithTheReason) {
    std::string iso(20 * 2048, '\0');
    iso.replace(16 * 2048, 6,
                "\x01"
                "CD001");
    harness::Run run =
        harness::run("eccsweep", {.args = {"disc.iso"}, .files = {{"disc.iso", iso}}});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "eccsweep: disc.iso is an ISO image: 2048-byte sectors of user data alone, without "
              "the EDC and ECC to check them by\n");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.files.size(), 1u);
}

// A CHD's sectors are decompressed as they are read, so its repaired copy
// is raw sectors with a cue sheet, as for the burners' images. Made by
// chdman from the mixed disc with two sectors damaged (uncompressed, which
// the Windows build reads too); skipped without chdman.
TEST(Chd, RepairedAsRawSectorsWithACueSheet) {
    if (std::system("command -v chdman >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "chdman is not installed";
    eccsweep_test::MixedImage image = eccsweep_test::mixed_cue();
    Files hurt =
        damaged(image.files, {random_bytes(image.data, 3, 30, 7), burst(image.data, 33, 300, 50)});
    harness::TempDir dir;
    for (const auto& [name, bytes] : hurt) harness::write_file(dir.path() + "/" + name, bytes);
    ASSERT_EQ(std::system(("cd '" + dir.path() +
                           "' && chdman createcd -c none -i disc.cue -o disc.chd >/dev/null 2>&1")
                              .c_str()),
              0);
    harness::Run run = harness::run(
        "eccsweep", {.args = {"disc.chd"},
                     .files = {{"disc.chd", harness::read_file(dir.path() + "/disc.chd")}}});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("written: disc.fixed.cue, disc.fixed.bin\n"), std::string::npos)
        << run.out;
    EXPECT_TRUE(run.files["disc.fixed.bin"] == image.files.at(image.data)) << "the copy differs";
    // A CHD keeps the tracks' places, modes and pregaps, not the catalogue
    // number, flags, ISRC or index 2 of the sheet it was made from.
    EXPECT_EQ(run.files["disc.fixed.cue"],
              "FILE \"disc.fixed.bin\" BINARY\n"
              "  TRACK 01 MODE1/2352\n"
              "    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n"
              "    INDEX 00 00:00:40\n"
              "    INDEX 01 00:02:40\n"
              "  TRACK 03 AUDIO\n"
              "    INDEX 01 00:02:70\n");
}

// A toc of Mode 2 sectors stored without their error fields (cdrdao's
// MODE2_FORM2): nothing to check them by.
TEST(BadInput, Form2UserDataAloneIsRefusedWithTheReason) {
    harness::Run run = harness::run(
        "eccsweep", {.args = {"disc.toc"},
                     .files = {{"disc.toc", "TRACK MODE2_FORM2\nDATAFILE \"f2.bin\"\n"},
                               {"f2.bin", std::string(4 * 2324, 'x')}}});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "eccsweep: disc.toc stores its data sectors without the EDC and ECC to check them "
              "by (they are made as the sectors are served)\n");
    EXPECT_EQ(run.status, 3);
}

TEST(Help, ShowsUsageAndStatuses) {
    harness::Run run = harness::run("eccsweep", {.args = {"--help"}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Usage: eccsweep [OPTION]... IMAGE [IMAGE]...\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(" 3  bad input, or a file that cannot be read or written\n"),
              std::string::npos);
}

// The progress bar is drawn on a terminal only; `script` gives the program
// one.
TEST(Progress, OnATerminalOnly) {
    harness::Run plain = harness::run("eccsweep", {.args = {"-c", "disc.cue"}, .files = kMixed});
    EXPECT_EQ(plain.err, "");
    harness::Run shown = harness::run(
        "/bin/sh", {.args = {"-c",
                             "command -v script >/dev/null || exit 77; "
                             "script -qec \"" +
                                 harness::bin_dir() + "/eccsweep -c disc.cue\" /dev/null"},
                    .files = kMixed});
    if (shown.status == 77) GTEST_SKIP() << "no script(1) to give the program a terminal";
    EXPECT_NE(shown.out.find("] 100% 280/280 sectors"), std::string::npos)
        << harness::escaped(shown.out);
    EXPECT_NE(shown.out.find("  all               280        40"), std::string::npos);
}

// The fixtures: real images made by other tools, bytes damaged here.
struct FixtureCase {
    std::string name;
    std::vector<std::string> files;  // copied from the fixtures folder
    std::string open;
    std::string bin;
    std::vector<std::string> written;
};

std::ostream& operator<<(std::ostream& os, const FixtureCase& c) {
    return os << c.name;
}

class Fixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(Fixtures, RepairedByteForByte) {
    FixtureCase c = GetParam();
    for (std::string& name : c.written) name = as_opened(name);
    std::string dir = harness::fixtures_dir();
    if (dir.empty()) GTEST_SKIP() << "no fixtures folder beside the checkout";
    Files disc;
    for (const std::string& name : c.files) disc[name] = harness::read_file(dir + "/" + name);
    std::string original = disc.at(c.bin);
    std::int32_t sectors = static_cast<std::int32_t>(original.size() / 2352);
    // Random bytes, a burst, a header, a sync, each in another sector.
    Files hurt = damaged(
        disc, {random_bytes(c.bin, 16, 40, 8), burst(c.bin, 17, 800, 64), burst(c.bin, 0, 12, 4),
               burst(c.bin, sectors - 1, 0, 12), random_bytes(c.bin, sectors / 2, 20, 9)});
    harness::Run run = harness::run("eccsweep", {.args = {c.open}, .files = hurt});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1) << run.out;
    std::string written;
    for (const std::string& name : c.written) written += (written.empty() ? " " : ", ") + name;
    EXPECT_NE(run.out.find("  all               " + std::to_string(sectors) + "       " +
                           std::to_string(sectors - 5) + "         5              0          0\n" +
                           "written:" + written + "\n"),
              std::string::npos)
        << run.out;
    ASSERT_TRUE(run.files.count(c.written[1]));
    EXPECT_TRUE(run.files.at(c.written[1]) == original) << "the repaired image differs";
    EXPECT_NE(run.files.at(c.written[0]).find("FILE \"" + c.written[1] + "\" BINARY"),
              std::string::npos)
        << run.files.at(c.written[0]);
    for (const auto& [name, bytes] : hurt)
        EXPECT_TRUE(run.files.at(name) == bytes) << name << " was written";
}

INSTANTIATE_TEST_SUITE_P(
    Real, Fixtures,
    testing::Values(FixtureCase{"isofs_m1",
                                {"isofs-m1.bin", "isofs-m1.cue"},
                                "isofs-m1.cue",
                                "isofs-m1.bin",
                                {"isofs-m1.fixed.cue", "isofs-m1.fixed.bin"}},
                    FixtureCase{"basic_image",
                                {"basic_image.bin", "basic_image.sub"},
                                "basic_image.bin",
                                "basic_image.bin",
                                {"basic_image.fixed.cue", "basic_image.fixed.bin",
                                 "basic_image.fixed.sub"}}),
    [](const testing::TestParamInfo<FixtureCase>& info) { return info.param.name; });

}  // namespace
