// rawgrab on the test double: drives that read, fail or are missing, the
// device list, and output files that cannot be written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "aspi/double/fake_aspi.h"
#include "cd/address.h"
#include "platform/double/fake_platform.h"
#include "tests/harness/case_table.h"
#include "tests/harness/in_process.h"
#include "tools/rawgrab/rawgrab.h"
#include "vdrive/layer.h"

namespace {

constexpr std::size_t kSector = 2352;
constexpr std::size_t kBlock = 96;
const std::string kFirstProgress = "\rread 00:02:00/00:02:01 ";
const std::string kLastProgress = "\rread 00:03:74/00:04:00 ";
const std::string kError = "error\n\t\t\t\t\t";

// The LBA a READ CD MSF command starts at.
int lba_of(std::span<const std::uint8_t> cdb) {
    return cd::msf_to_lba(cdb[3], cdb[4], cdb[5]);
}

// A raw sector as a drive returns it: sync, the header of its own address,
// then a byte that tells the sectors apart; its subchannel block after it.
std::vector<std::uint8_t> sector_and_block(int lba) {
    std::vector<std::uint8_t> bytes(kSector + kBlock, 0);
    for (int i = 1; i <= 10; ++i) bytes[i] = 0xFF;
    cd::Msf msf = cd::lba_to_msf(lba);
    bytes[12] = static_cast<std::uint8_t>(msf.m);
    bytes[13] = static_cast<std::uint8_t>(msf.s);
    bytes[14] = static_cast<std::uint8_t>(msf.f);
    bytes[15] = 0x01;
    bytes[16] = static_cast<std::uint8_t>(lba);
    for (std::size_t i = kSector; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(0x80 | lba);
    return bytes;
}

std::string sector_record(int lba) {
    auto bytes = sector_and_block(lba);
    return std::string(bytes.begin(), bytes.begin() + kSector);
}
std::string block_record(int lba) {
    auto bytes = sector_and_block(lba);
    return std::string(bytes.begin() + kSector, bytes.end());
}

// A drive that reads every sector except those listed.
platform::ScsiResponder drive(std::vector<int> unreadable = {}) {
    return [unreadable](const scsi::Command& command) {
        if (command.cdb[0] != 0xB9) return scsi::good();
        int lba = lba_of(command.cdb);
        if (std::find(unreadable.begin(), unreadable.end(), lba) != unreadable.end()) {
            return platform::answer_sense(
                std::vector<std::uint8_t>{0x70, 0, 0x03, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x11, 0});
        }
        return platform::answer_data(command, sector_and_block(lba));
    };
}

class Rawgrab : public testing::Test {
  protected:
    harness::InProcessRun run(std::vector<std::string> args,
                              harness::InProcessOptions options = {}) {
        options.args = std::move(args);
        return harness::run_main(
            "rawgrab", [&](int argc, char** argv) { return rawgrab_main(fake, argc, argv); },
            options);
    }
    std::vector<std::vector<std::uint8_t>> reads_sent() const {
        std::vector<std::vector<std::uint8_t>> reads;
        for (const auto& command : fake.scsi_commands()) {
            if (command.cdb[0] == 0xB9) reads.push_back(command.cdb);
        }
        return reads;
    }

    platform::FakePlatform fake;
};

// What the console shows for a sector that was read.
std::string read_line(int lba) {
    cd::Msf start = cd::lba_to_msf(lba), end = cd::lba_to_msf(lba + 1);
    char text[128];
    std::snprintf(text, sizeof text, "\rread %02d:%02d:%02d/%02d:%02d:%02d ok [ ", start.m, start.s,
                  start.f, end.m, end.s, end.f);
    std::string line = text;
    auto bytes = sector_and_block(lba);
    for (int i = 0; i < 16; ++i) {
        std::snprintf(text, sizeof text, "%02X ", bytes[i]);
        line += text;
    }
    return line + "]";
}

TEST_F(Rawgrab, AllSectorsReadThroughEitherRoute) {
    for (const char* device : {"1.0", "/dev/sr0"}) {
        SCOPED_TRACE(device);
        platform::FakePlatform& os = fake;
        aspi::FakeAspi aspi_lib(os, 2);
        aspi_lib.target(1, 0).on_command = drive();
        os.add_device("/dev/sr0").answer_scsi(drive());
        std::size_t before = reads_sent().size();
        auto result = run({device});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        std::string expected;
        for (int lba = 0; lba < 150; ++lba) expected += read_line(lba);
        EXPECT_EQ(harness::escaped(result.out), harness::escaped(expected));
        EXPECT_EQ(result.out.substr(0, kFirstProgress.size()), kFirstProgress);
        EXPECT_NE(result.out.find(kLastProgress + "ok [ 00 FF"), std::string::npos);

        std::string sectors, blocks;
        for (int lba = 0; lba < 150; ++lba) {
            sectors += sector_record(lba);
            blocks += block_record(lba);
        }
        EXPECT_TRUE(result.files["sector.dat"] == sectors) << "sector.dat differs";
        EXPECT_TRUE(result.files["sector.sub"] == blocks) << "sector.sub differs";

        auto reads = reads_sent();
        ASSERT_EQ(reads.size() - before, 150u);
        EXPECT_EQ(reads[before],
                  (std::vector<std::uint8_t>{0xB9, 0, 0, 0, 2, 0, 0, 2, 1, 0xF8, 1, 0}));
        EXPECT_EQ(reads.back(),
                  (std::vector<std::uint8_t>{0xB9, 0, 0, 0, 3, 74, 0, 4, 0, 0xF8, 1, 0}));
        EXPECT_EQ(fake.scsi_commands().back().length, 2448u);
        EXPECT_EQ(fake.scsi_commands().back().direction, scsi::Direction::in);
    }
}

TEST_F(Rawgrab, NoDriveAnswers) {
    aspi::FakeAspi aspi_lib(fake, 2);
    auto result = run({"1.0"});
    EXPECT_EQ(result.status, -1);
    std::string bells = "\a\a\a";  // each probe round: bells after pauses 2 to 4
    std::string first = kFirstProgress + bells + bells + bells + kError;
    EXPECT_EQ(harness::escaped(result.out.substr(0, first.size())), harness::escaped(first));
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = result.out.find(kError, at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 150u);
    EXPECT_EQ(result.files, (harness::Files{{"sector.dat", ""}, {"sector.sub", ""}}));
    // Three tries of four probes for every sector, 600 ms after each probe.
    EXPECT_EQ(fake.calls_of(platform::Op::sleep).size(), 150u * 3 * 4);
    EXPECT_EQ(fake.now(), 150u * 3 * 4 * 600);
}

TEST_F(Rawgrab, OneSectorFails) {
    aspi::FakeAspi aspi_lib(fake, 2);
    aspi_lib.target(1, 0).on_command = drive({5});
    auto result = run({"1.0"});
    EXPECT_EQ(result.status, -1);
    EXPECT_NE(result.out.find("\rread 00:02:05/00:02:06 " + kError + read_line(6)),
              std::string::npos);
    ASSERT_EQ(result.files["sector.dat"].size(), 149 * kSector);
    ASSERT_EQ(result.files["sector.sub"].size(), 149 * kBlock);
    EXPECT_TRUE(result.files["sector.dat"].substr(5 * kSector, kSector) == sector_record(6));
    EXPECT_TRUE(result.files["sector.sub"].substr(5 * kBlock, kBlock) == block_record(6));
    // Three tries at LBA 5, each after a successful probe.
    auto reads = reads_sent();
    EXPECT_EQ(reads.size(), 152u);
    EXPECT_EQ(lba_of(reads[5]), 5);
    EXPECT_EQ(lba_of(reads[7]), 5);
    EXPECT_EQ(lba_of(reads[8]), 6);
}

TEST_F(Rawgrab, DeviceList) {
    aspi::FakeAspi aspi_lib(fake, 1);
    aspi_lib.target(0, 1).inquiry = platform::inquiry_answer(5, "TEAC", "CD-532E", "1.0A");
    auto result = run({"?"});
    EXPECT_EQ(result.status, -1);
    std::string list = "\n0.1 <-- TEAC    CD-532E         1.0A (5)\n";
    std::string sector = list + list + list + kError;
    EXPECT_EQ(harness::escaped(result.out.substr(0, kFirstProgress.size() + sector.size())),
              harness::escaped(kFirstProgress + sector));
    EXPECT_EQ(result.out.size(), 150 * (kFirstProgress.size() + sector.size()));
    EXPECT_TRUE(reads_sent().empty());
    EXPECT_EQ(result.files, (harness::Files{{"sector.dat", ""}, {"sector.sub", ""}}));
}

TEST_F(Rawgrab, DriveFoundByName) {
    struct Row {
        std::vector<std::string> args;
        int adapter, target;
    } rows[] = {
        {{}, 1, 0},                   // the default name, TEAC
        {{"TEA", "ignored"}, 12, 3},  // 3 characters, found on an adapter above 9
    };
    for (const Row& row : rows) {
        platform::FakePlatform os;
        aspi::FakeAspi aspi_lib(os, 16);
        aspi_lib.target(row.adapter, row.target).inquiry =
            platform::inquiry_answer(5, "TEAC", "CD-532E", "1.0A");
        aspi_lib.target(row.adapter, row.target).on_command = drive();
        harness::InProcessOptions options;
        options.args = row.args;
        auto result = harness::run_main(
            "rawgrab", [&](int argc, char** argv) { return rawgrab_main(os, argc, argv); },
            options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.files["sector.dat"].size(), 150 * kSector);
        int inquiries = 0;
        for (const auto& command : os.scsi_commands()) inquiries += command.cdb[0] == 0x12;
        EXPECT_EQ(inquiries, 1) << "found once, then addressed directly";
    }
}

TEST_F(Rawgrab, SubchannelKeptWhereTheDriveWritesNone) {
    aspi::FakeAspi aspi_lib(fake, 2);
    aspi_lib.target(1, 0).on_command = [](const scsi::Command& command) {
        // Sector 1 comes back without its subchannel block.
        if (command.cdb[0] == 0xB9 && lba_of(command.cdb) == 1) {
            std::vector<std::uint8_t> sector_only = sector_and_block(1);
            sector_only.resize(kSector);
            return platform::answer_data(command, sector_only);
        }
        return drive()(command);
    };
    auto result = run({"1.0"});
    EXPECT_TRUE(result.files["sector.sub"].substr(kBlock, kBlock) == block_record(0));
    EXPECT_TRUE(result.files["sector.dat"].substr(kSector, kSector) == sector_record(1));
}

TEST_F(Rawgrab, MissingAspiLibrary) {
    auto result = run({"1.0"});
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(result.out, kFirstProgress);
    EXPECT_EQ(result.err, "-ERR:ASPI32 library not found\a\n");
    EXPECT_EQ(result.files, (harness::Files{{"sector.dat", ""}, {"sector.sub", ""}}));
}

// A path to a file goes to the image drive. A file refused for what it holds,
// image or not, ends the run at once with its reason; a device that never
// opens still costs every probe of every try.
TEST(RawgrabOnTheImageDrive, RefusedImageEndsTheRunAtOnce) {
    const std::string sheet =
        "FILE \"DISC.BIN\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    const std::string sync("\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0", 12);
    struct Row {
        const char* what;
        harness::Files files;
        std::string device;
        std::string reason;  // after "-ERR: " and the device; "" for none
        bool ends_at_once;
    } rows[] = {
        {"cue naming a missing file",
         {{"bad.cue", sheet}},
         "./bad.cue",
         "names the image file \"DISC.BIN\" on line 1, which is not beside it",
         true},
        {"cue that is no sheet",
         {{"bad.cue", "hello\n"}},
         "./bad.cue",
         "is no cue sheet the drive serves: unknown command hello on line 1",
         true},
        {"cue whose track is no raw sector",
         {{"disc.cue", sheet}, {"disc.bin", std::string(3 * kSector, '\0')}},
         "./disc.cue",
         "names \"DISC.BIN\" as MODE1/2352 for track 1 (line 2), but none of the track's first "
         "sectors holds the sync pattern",
         true},
        {"CloneCD sheet without its section",
         {{"disc.ccd", "[Disc]\nTocEntries=0\n"}},
         "./disc.ccd",
         "is no CloneCD sheet: it has no [CloneCD] section",
         true},
        {"table of contents without a track",
         {{"disc.toc", "CD_ROM\n"}},
         "./disc.toc",
         "is no table of contents the drive serves: no TRACK on line 1",
         true},
        {"raw sectors short of one sector",
         {{"short.bin", sync + std::string(100, '\0')}},
         "./short.bin",
         "holds no whole sector",
         true},
        {"device that never opens", {}, "/dev/sr9", "", false},
        {"file that is no disc image",
         {{"notes.txt", "not a disc\n"}},
         "./notes.txt",
         "is no disc image: it starts without the sync pattern of raw sectors and has no volume "
         "descriptor at sector 16 of 2048-byte sectors",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        platform::FakePlatform below;
        vdrive::ImageDriveLayer os(below, platform::os_files());
        harness::InProcessOptions options;
        options.args = {row.device};
        options.files = row.files;
        auto result = harness::run_main(
            "rawgrab", [&](int argc, char** argv) { return rawgrab_main(os, argc, argv); },
            options);
        EXPECT_EQ(result.status, -1);
        std::string reason =
            row.reason.empty() ? "" : "-ERR: " + row.device + " " + row.reason + "\n";
        harness::Files files = row.files;
        files["sector.dat"] = files["sector.sub"] = "";
        EXPECT_TRUE(result.files == files);
        EXPECT_TRUE(below.scsi_commands().empty());
        if (row.ends_at_once) {
            EXPECT_EQ(harness::escaped(result.out), harness::escaped(kFirstProgress));
            EXPECT_EQ(result.err, reason);
            EXPECT_TRUE(below.calls_of(platform::Op::sleep).empty());
            EXPECT_EQ(below.now(), 0u);
            continue;
        }
        // The loop as it always was: three tries of four probes for every
        // sector, each probe an unopened device, 600 ms after each.
        std::string bells = "\a\a\a";
        std::string out, err = reason;
        for (int lba = 0; lba < 150; ++lba) {
            std::string line = read_line(lba);
            out += line.substr(0, kFirstProgress.size()) + bells + bells + bells + kError;
            for (int probe = 0; probe < 3 * 4; ++probe)
                err += "-ERR: open device " + row.device + "\n";
        }
        EXPECT_EQ(harness::escaped(result.out), harness::escaped(out));
        EXPECT_TRUE(result.err == err) << result.err.substr(0, 400);
        EXPECT_EQ(below.calls_of(platform::Op::sleep).size(), 150u * 3 * 4);
        EXPECT_EQ(below.now(), 150u * 3 * 4 * 600);
    }
}

void directory_in_place(const std::string& dir, const char* name) {
    std::filesystem::create_directory(dir + "/" + name);
}

void full_device_in_place(const std::string& dir, const char* name) {
    std::filesystem::create_symlink("/dev/full", dir + "/" + name);
}

TEST_F(Rawgrab, OutputFilesThatCannotBeWritten) {
    struct Row {
        const char* what;
        void (*prepare)(const std::string&);
        std::string out;
        harness::Files files;
        std::size_t reads;
    } rows[] = {
        {"sector.dat not creatable",
         [](const std::string& dir) { directory_in_place(dir, "sector.dat"); },
         "-ERR: open file sector.dat\a\n",
         {},
         0},
        {"sector.sub not creatable",
         [](const std::string& dir) { directory_in_place(dir, "sector.sub"); },
         "-ERR: open file sector.sub\a\n",
         {{"sector.dat", ""}},
         0},
        {"sector.dat write fails",
         [](const std::string& dir) { full_device_in_place(dir, "sector.dat"); },
         read_line(0) + "-ERR: write file sector.dat\a\n",
         {{"sector.sub", ""}},
         1},
        {"sector.sub write fails",
         [](const std::string& dir) { full_device_in_place(dir, "sector.sub"); },
         read_line(0) + "-ERR: write file sector.sub\a\n",
         {{"sector.dat", sector_record(0)}},
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        platform::FakePlatform os;
        aspi::FakeAspi aspi_lib(os, 2);
        aspi_lib.target(1, 0).on_command = drive();
        harness::InProcessOptions options;
        options.args = {"1.0"};
        options.prepare = row.prepare;
        auto result = harness::run_main(
            "rawgrab", [&](int argc, char** argv) { return rawgrab_main(os, argc, argv); },
            options);
        EXPECT_EQ(result.status, -1);
        EXPECT_EQ(harness::escaped(result.out), harness::escaped(row.out));
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(result.files == row.files);
        std::size_t reads = 0;
        for (const auto& command : os.scsi_commands()) reads += command.cdb[0] == 0xB9;
        EXPECT_EQ(reads, row.reads);
    }
}

}  // namespace
