// eccprobe run as a process, beside a scripted stand-in for its library (or
// the real one, or none), with its verdicts, dump, files and exit status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "cd/sector.h"
#include "ecc/mode1.h"
#include "tests/harness/case_table.h"

namespace {

using harness::Case;
using harness::Files;

const std::string kBand = " ^^^^^^^^^^^^^^^^^^^^^^^ ";
const std::string kOk = kBand + "SECTOR OK" + kBand + "\n";
const std::string kError = kBand + "SECTOR ERROR" + kBand + "\n";
const std::string kRecovered = kBand + "SECTOR WAS RECORVERED" + kBand + "\n";
const std::string kDamaged = kBand + "SECTOR DAMAGED AND NOT RECORVER!" + kBand + "\a\n";
const std::string kLoadFault = "-ERR:LoadLibrary(\"ElbyECC.dll\") are fault!\n";

// The dump as the program is to print it: each field's title, its bytes as
// "%02X ", a line break after every 26th byte and one after the last.
std::string dump_of(const std::string& sector) {
    struct Field {
        const char* title;
        std::size_t offset, length;
    };
    const Field fields[] = {{"\nSYNC:\n", 0, 12},           {"\nHEADER:\n", 12, 4},
                            {"\nUSER DATA:\n", 16, 2048},   {"\nEDC:\n", 2064, 4},
                            {"\nINTERMEDIATE:\n", 2068, 8}, {"\nP Party:\n", 2076, 172},
                            {"\nQ Party:\n", 2248, 104}};
    std::string text;
    for (const Field& f : fields) {
        text += f.title;
        for (std::size_t i = 0; i < f.length; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X ",
                          static_cast<unsigned char>(sector[f.offset + i]));
            text += hex;
            if ((i + 1) % 26 == 0) text += "\n";
        }
        text += "\n";
    }
    return text;
}

// A sector whose bytes show where they are.
std::string patterned_sector() {
    std::string s(cd::kSectorSize, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}

// What the stand-in writes into the buffer when a repair may change it.
std::string marked(std::string sector, const std::string& text) {
    sector.replace(16, text.size(), text);
    return sector;
}

const std::string kSector = patterned_sector();
const std::string kRepaired = marked(kSector, "REPAIRED");
const std::string kRegenerated = marked(kSector, "REGENERATED");

enum class Library { scripted, partial, none };

struct ProbeCase {
    Case run;
    std::map<std::string, std::string> script;  // SCRIPTED_* results
    Library library = Library::scripted;
};

std::ostream& operator<<(std::ostream& os, const ProbeCase& c) {
    return os << c.run.name;
}

class Eccprobe : public testing::TestWithParam<ProbeCase> {};

TEST_P(Eccprobe, Run) {
    const ProbeCase& c = GetParam();
    harness::RunOptions options;
    options.beside = {"eccprobe"};
    if (c.library == Library::scripted) options.beside_paths = {SCRIPTED_LIBRARY};
    if (c.library == Library::partial) options.beside_paths = {PARTIAL_LIBRARY};
    options.env = c.script;
    harness::expect_case("eccprobe", c.run, options);
}

Files after(const std::string& source, const std::string& destination, const std::string& calls) {
    return Files{
        {"sector_src.dat", source}, {"sector_dst.dat", destination}, {"ecc_calls.log", calls}};
}

const Files kInput = {{"sector_src.dat", kSector}};
const std::vector<std::string> kThree = {"a", "b", "c"};

INSTANTIATE_TEST_SUITE_P(
    Table, Eccprobe,
    testing::Values(
        ProbeCase{Case{"good_first_check",
                       {},
                       kInput,
                       kOk + dump_of(kSector) + kRecovered,
                       "",
                       0,
                       after(kSector, kSector, "check 0\n")},
                  {{"SCRIPTED_CHECK", "1"}}},
        ProbeCase{Case{"good_first_check_with_four_arguments",
                       {"1", "2", "3", "4"},
                       kInput,
                       kOk + dump_of(kSector) + kRecovered,
                       "",
                       0,
                       after(kSector, kSector, "check 0\n")},
                  {{"SCRIPTED_CHECK", "1"}}},
        ProbeCase{Case{"repaired_by_checker",
                       {},
                       kInput,
                       kError + dump_of(kRepaired) + kRecovered,
                       "",
                       0,
                       after(kSector, kRepaired, "check 0\ncheck 1\n")},
                  {{"SCRIPTED_CHECK", "0"}, {"SCRIPTED_REPAIR", "1"}}},
        ProbeCase{Case{"checker_fails_one_argument",
                       {"x"},
                       kInput,
                       kError + kDamaged,
                       "",
                       0,
                       after(kSector, kRepaired, "check 0\ncheck 1\n")},
                  {{"SCRIPTED_CHECK", "0"}, {"SCRIPTED_REPAIR", "0"}}},
        ProbeCase{Case{"repaired_by_checker_two_arguments",
                       {"x", "y"},
                       kInput,
                       kError + dump_of(kRepaired) + kRecovered,
                       "",
                       0,
                       after(kSector, kRepaired, "check 0\ncheck 1\n")},
                  {{"SCRIPTED_CHECK", "0"}, {"SCRIPTED_REPAIR", "1"}}},
        ProbeCase{Case{"checker_returns_minus_one",
                       {},
                       kInput,
                       kError + kDamaged,
                       "",
                       0,
                       after(kSector, kRepaired, "check 0\ncheck 1\n")},
                  {{"SCRIPTED_CHECK", "0"}, {"SCRIPTED_REPAIR", "-1"}}},
        ProbeCase{Case{"regenerated_three_arguments", kThree, kInput,
                       kError + dump_of(kRegenerated) + kRecovered, "", 0,
                       after(kSector, kRegenerated, "check 0\nregenerate\n")},
                  {{"SCRIPTED_CHECK", "0"}, {"SCRIPTED_REGEN", "1"}}},
        ProbeCase{Case{"regeneration_fails", kThree, kInput, kError + kDamaged, "", 0,
                       after(kSector, kRegenerated, "check 0\nregenerate\n")},
                  {{"SCRIPTED_CHECK", "0"}, {"SCRIPTED_REGEN", "0"}}},
        ProbeCase{Case{"no_repair_four_arguments",
                       {"a", "b", "c", "d"},
                       kInput,
                       kError + kDamaged,
                       "",
                       0,
                       after(kSector, kSector, "check 0\n")},
                  {{"SCRIPTED_CHECK", "0"}}},
        ProbeCase{Case{"no_repair_five_arguments",
                       {"a", "b", "c", "d", "e"},
                       kInput,
                       kError + kDamaged,
                       "",
                       0,
                       after(kSector, kSector, "check 0\n")},
                  {{"SCRIPTED_CHECK", "0"}}},
        ProbeCase{Case{"first_result_minus_one",
                       {},
                       kInput,
                       kError + kDamaged,
                       "",
                       0,
                       after(kSector, kSector, "check 0\n")},
                  {{"SCRIPTED_CHECK", "-1"}}},
        ProbeCase{Case{"first_result_two_three_arguments", kThree, kInput, kError + kDamaged, "", 0,
                       after(kSector, kSector, "check 0\n")},
                  {{"SCRIPTED_CHECK", "2"}}},
        ProbeCase{Case{"long_input_first_sector_only",
                       {},
                       {{"sector_src.dat", kSector + kSector}},
                       kOk + dump_of(kSector) + kRecovered,
                       "",
                       0,
                       after(kSector + kSector, kSector, "check 0\n")},
                  {{"SCRIPTED_CHECK", "1"}}},
        ProbeCase{Case{"short_input_rest_zero",
                       {},
                       {{"sector_src.dat", kSector.substr(0, 100)}},
                       kOk + dump_of(kSector.substr(0, 100) + std::string(2252, '\0')) + kRecovered,
                       "",
                       0,
                       after(kSector.substr(0, 100),
                             kSector.substr(0, 100) + std::string(2252, '\0'), "check 0\n")},
                  {{"SCRIPTED_CHECK", "1"}}},
        ProbeCase{Case{"no_source_file", {}, {}, "", "-ERR: open scr file\a\n", -1, Files{}},
                  {{"SCRIPTED_CHECK", "1"}}},
        ProbeCase{Case{"library_missing",
                       {},
                       {{"sector_src.dat", kSector}, {"sector_dst.dat", "old"}},
                       kLoadFault,
                       "",
                       -1,
                       Files{{"sector_src.dat", kSector}, {"sector_dst.dat", "old"}}},
                  {},
                  Library::none},
        ProbeCase{Case{"library_lacks_an_entry_point",
                       {},
                       {{"sector_src.dat", kSector}, {"sector_dst.dat", "old"}},
                       kLoadFault,
                       "",
                       -1,
                       Files{{"sector_src.dat", kSector}, {"sector_dst.dat", "old"}}},
                  {{"SCRIPTED_CHECK", "1"}},
                  Library::partial}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return info.param.run.name; });

// The library this project builds, beside the copy of the program.
std::string valid_sector() {
    std::string s = patterned_sector();
    std::copy(std::begin(cd::kSyncPattern), std::end(cd::kSyncPattern), s.begin());
    ecc::regenerate_mode1(reinterpret_cast<std::uint8_t*>(s.data()));
    return s;
}

std::string valid_after_regeneration(std::string sector) {
    ecc::regenerate_mode1(reinterpret_cast<std::uint8_t*>(sector.data()));
    return sector;
}

std::string damaged(std::string sector, std::initializer_list<std::size_t> bytes) {
    for (std::size_t b : bytes) sector[b] = static_cast<char>(sector[b] ^ 0x3C);
    return sector;
}

const std::string kValid = valid_sector();
const std::string kDamagedSector = damaged(kValid, {5, 20, 1000, 2100, 2300});

class RealLibrary : public testing::TestWithParam<Case> {};

TEST_P(RealLibrary, Run) {
    harness::RunOptions options;
    options.beside = {"eccprobe", "libelbyecc.so"};
    harness::expect_case("eccprobe", GetParam(), options);
}

Files in_and_out(const std::string& source, const std::string& destination) {
    return Files{{"sector_src.dat", source}, {"sector_dst.dat", destination}};
}

INSTANTIATE_TEST_SUITE_P(
    Table, RealLibrary,
    testing::Values(Case{"good",
                         {},
                         {{"sector_src.dat", kValid}},
                         kOk + dump_of(kValid) + kRecovered,
                         "",
                         0,
                         in_and_out(kValid, kValid)},
                    Case{"repaired",
                         {},
                         {{"sector_src.dat", kDamagedSector}},
                         kError + dump_of(kValid) + kRecovered,
                         "",
                         0,
                         in_and_out(kDamagedSector, kValid)},
                    Case{"regenerated_over_the_damage",
                         {"a", "b", "c"},
                         {{"sector_src.dat", kDamagedSector}},
                         kError + dump_of(valid_after_regeneration(kDamagedSector)) + kRecovered,
                         "",
                         0,
                         in_and_out(kDamagedSector, valid_after_regeneration(kDamagedSector))},
                    Case{"not_repaired_four_arguments",
                         {"a", "b", "c", "d"},
                         {{"sector_src.dat", kDamagedSector}},
                         kError + kDamaged,
                         "",
                         0,
                         in_and_out(kDamagedSector, kDamagedSector)},
                    Case{"hopeless",
                         {},
                         {{"sector_src.dat", std::string(2352, '\x5A')}},
                         kError + kDamaged,
                         "",
                         0,
                         in_and_out(std::string(2352, '\x5A'), std::string(2352, '\x5A'))}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Run in a directory prepared by hand, for what plain files cannot set up.
harness::Run run_prepared(const harness::TempDir& dir, const std::string& dst_setup) {
    harness::write_file(dir.path() + "/sector_src.dat", kSector);
    if (dst_setup == "directory") std::filesystem::create_directory(dir.path() + "/sector_dst.dat");
    if (dst_setup == "full")
        std::filesystem::create_symlink("/dev/full", dir.path() + "/sector_dst.dat");
    harness::RunOptions options;
    options.beside = {"eccprobe"};
    options.beside_paths = {SCRIPTED_LIBRARY};
    options.env = {{"SCRIPTED_CHECK", "1"}};
    return harness::run_in(dir.path(), "eccprobe", options);
}

TEST(EccprobeFiles, DestinationCannotBeCreated) {
    harness::TempDir dir;
    harness::Run run = run_prepared(dir, "directory");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(harness::escaped(run.err), harness::escaped("-ERR: open dst file\a\n"));
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.files.count("ecc_calls.log"), 0u) << "no check before the files are open";
}

TEST(EccprobeFiles, FailedWriteEndsWithMinusOne) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    harness::TempDir dir;
    harness::Run run = run_prepared(dir, "full");
    EXPECT_EQ(run.out, kOk + dump_of(kSector) + kRecovered);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 255);
}

}  // namespace
