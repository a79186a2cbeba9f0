// The Linux platform on what this machine has: files, /dev/null, libraries,
// events, the clock and memory. No test here touches a drive or a port.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "common/files.h"
#include "platform/control_codes.h"
#include "platform/file_copy.h"
#include "platform/linux/linux_platform.h"
#include "tests/harness/process.h"

namespace {

using platform::kGenericRead;
using platform::kGenericWrite;
using platform::kInvalidHandle;
using platform::kShareRead;
using platform::kShareWrite;

platform::Platform& os() {
    return host::platform();
}

TEST(LinuxLibraries, FileNames) {
    struct Row {
        const char* name;
        const char* file;
    } rows[] = {
        {"WNASPI32.DLL", "libwnaspi32.so"},
        {"ElbyECC.dll", "libelbyecc.so"},
        {"Plain", "libplain.so"},
        {"two.parts.DLL", "libtwo.parts.so"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(platform::linux_host::library_file_name(row.name), row.file) << row.name;
    }
}

TEST(LinuxLibraries, FoundBesideTheProgram) {
    // The test program's directory holds libcdkit_probe.so.
    platform::Library library = os().load_library("CDKIT_PROBE.DLL");
    ASSERT_NE(library, nullptr);
    auto entry = reinterpret_cast<int (*)()>(os().find_entry(library, "cdkit_probe_entry"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(), 42);
    EXPECT_EQ(os().find_entry(library, "absent_entry"), nullptr);
}

TEST(LinuxLibraries, FirstDirectoryThenSystemSearch) {
    harness::TempDir dir;
    std::filesystem::copy_file(std::string(CDKIT_TESTS_DIR) + "/libcdkit_probe.so",
                               dir.path() + "/libother.so");
    EXPECT_NE(platform::linux_host::load_library_from({dir.path()}, "Other.dll"), nullptr);
    EXPECT_EQ(platform::linux_host::load_library_from({dir.path()}, "Missing.dll"), nullptr);
    EXPECT_EQ(os().load_library("CDKIT_NOWHERE.DLL"), nullptr);
}

TEST(LinuxLibraries, BesideTheProgramThenThePrivateFolder) {
    using platform::linux_host::library_dirs;
    EXPECT_EQ(library_dirs("/opt/cdkit/bin"),
              (std::vector<std::string>{"/opt/cdkit/bin", "/opt/cdkit/bin/../lib/cdkit"}));
    // Without the program's folder, only the dynamic linker searches: never
    // the working directory.
    EXPECT_TRUE(library_dirs("").empty());
}

TEST(LinuxLibraries, TheFirstFolderThatHoldsTheFileWins) {
    using platform::linux_host::load_library_from;
    harness::TempDir first;
    harness::TempDir second;
    const std::string probe = std::string(CDKIT_TESTS_DIR) + "/libcdkit_probe.so";
    // A file of the right name that is no library: loading it fails, so a
    // result shows which folder was taken.
    harness::write_file(first.path() + "/libbroken.so", "not a library");
    std::filesystem::copy_file(probe, second.path() + "/libbroken.so");
    std::filesystem::copy_file(probe, second.path() + "/libonly_second.so");
    std::filesystem::copy_file(probe, first.path() + "/libboth.so");
    harness::write_file(second.path() + "/libboth.so", "not a library");

    std::vector<std::string> dirs{first.path(), second.path()};
    EXPECT_NE(load_library_from(dirs, "ONLY_SECOND.DLL"), nullptr);
    EXPECT_NE(load_library_from(dirs, "BOTH.DLL"), nullptr);
    EXPECT_EQ(load_library_from(dirs, "BROKEN.DLL"), nullptr);
}

TEST(LinuxFiles, OpenFailures) {
    harness::TempDir dir;
    EXPECT_EQ(os().open((dir.path() + "/absent").c_str(), kGenericRead, kShareRead, 0),
              kInvalidHandle);
    EXPECT_EQ(os().open(dir.path().c_str(), kGenericRead, kShareRead, 0), kInvalidHandle);
    EXPECT_EQ(os().open("/dev/cdkit-absent-drive", kGenericRead | kGenericWrite,
                        kShareRead | kShareWrite, 0),
              kInvalidHandle);
    EXPECT_EQ(os().open(nullptr, kGenericRead, kShareRead, 0), kInvalidHandle);
    EXPECT_FALSE(os().close(kInvalidHandle));
}

TEST(LinuxFiles, ReadSeekClose) {
    harness::TempDir dir;
    std::string path = dir.path() + "/data.bin";
    harness::write_file(path, "0123456789");
    platform::Handle file = os().open(path.c_str(), kGenericRead, kShareRead, 0);
    ASSERT_NE(file, kInvalidHandle);

    char buffer[16] = {};
    std::uint32_t got = 99;
    ASSERT_TRUE(os().read(file, buffer, 4, &got));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");

    ASSERT_TRUE(os().seek(file, 7));
    ASSERT_TRUE(os().read(file, buffer, 16, &got));  // short at the end
    EXPECT_EQ(std::string(buffer, got), "789");
    ASSERT_TRUE(os().read(file, buffer, 16, &got));
    EXPECT_EQ(got, 0u);

    // Positions beyond 4 GiB are reached, and read as the end.
    ASSERT_TRUE(os().seek(file, std::int64_t{5} << 30));
    ASSERT_TRUE(os().read(file, buffer, 16, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(os().seek(file, -1));

    EXPECT_TRUE(os().close(file));
    EXPECT_FALSE(os().close(file));
    EXPECT_FALSE(os().read(file, buffer, 1, &got));
}

TEST(LinuxFiles, ReadWriteOpenOfAFile) {
    harness::TempDir dir;
    std::string path = dir.path() + "/image.bin";
    // A regular file opened for reading and writing is a drive over a disc
    // image: one raw sector, sync pattern first, serves.
    std::string sector(2352, 'x');
    sector.replace(0, 12, "\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12);
    harness::write_file(path, sector);
    platform::Handle file =
        os().open(path.c_str(), kGenericRead | kGenericWrite, kShareRead | kShareWrite, 0);
    ASSERT_NE(file, kInvalidHandle);
    // Opened without waiting, but reads block as usual.
    char byte = 0;
    std::uint32_t got = 0;
    ASSERT_TRUE(os().seek(file, 12));
    EXPECT_TRUE(os().read(file, &byte, 1, &got));
    EXPECT_EQ(byte, 'x');
    EXPECT_TRUE(os().close(file));
}

// The system's copy between two unbuffered streams (copy_file_range).
class LinuxSystemCopy : public testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 100; ++i) bytes_ += static_cast<char>(i * 7 + 3);
        harness::write_file(path("in"), bytes_);
    }
    void TearDown() override {
        if (in_) std::fclose(in_);
        if (out_) std::fclose(out_);
    }
    std::string path(const char* name) const { return dir_.path() + "/" + name; }
    void open(const std::string& in, const std::string& out) {
        in_ = cdkit::open_unbuffered(in.c_str(), "rb");
        out_ = cdkit::open_unbuffered(out.c_str(), "wb");
        ASSERT_NE(in_, nullptr);
        ASSERT_NE(out_, nullptr);
    }
    std::string finish() {
        std::fclose(out_);
        out_ = nullptr;
        return harness::read_file(path("out"));
    }
    char next_input_byte() {
        char c = 0;
        EXPECT_EQ(std::fread(&c, 1, 1, in_), 1u);
        return c;
    }

    harness::TempDir dir_;
    std::string bytes_;
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
};

TEST_F(LinuxSystemCopy, CopiesFromBothPositionsAndMovesThem) {
    open(path("in"), path("out"));
    ASSERT_EQ(std::fseek(in_, 10, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite("ab", 1, 2, out_), 2u);
    EXPECT_EQ(platform::copy_in_system(in_, out_, 30), 30u);
    // Reads and writes go on where the copy stopped.
    EXPECT_EQ(next_input_byte(), bytes_[40]);
    ASSERT_EQ(std::fwrite("xyz", 1, 3, out_), 3u);
    EXPECT_EQ(finish(), "ab" + bytes_.substr(10, 30) + "xyz");
}

TEST_F(LinuxSystemCopy, StopsAtTheEndOfTheInput) {
    open(path("in"), path("out"));
    ASSERT_EQ(std::fseek(in_, 90, SEEK_SET), 0);
    EXPECT_EQ(platform::copy_in_system(in_, out_, 1000), 10u);
    EXPECT_EQ(platform::copy_in_system(in_, out_, 1000), 0u);
    EXPECT_EQ(platform::copy_in_system(in_, out_, 0), 0u);
    EXPECT_EQ(finish(), bytes_.substr(90));
}

// A device is left to reads and writes: nothing copied, and the positions
// stand where they stood.
TEST_F(LinuxSystemCopy, ToADeviceNothing) {
    open(path("in"), "/dev/null");
    ASSERT_EQ(std::fseek(in_, 20, SEEK_SET), 0);
    EXPECT_EQ(platform::copy_in_system(in_, out_, 50), 0u);
    EXPECT_EQ(next_input_byte(), bytes_[20]);
}

TEST_F(LinuxSystemCopy, FromADeviceNothing) {
    open("/dev/zero", path("out"));
    EXPECT_EQ(platform::copy_in_system(in_, out_, 50), 0u);
    ASSERT_EQ(std::fwrite("ab", 1, 2, out_), 2u);
    EXPECT_EQ(finish(), "ab");
}

TEST(LinuxControl, RequestsThatNoDriverAnswers) {
    platform::Handle null_device =
        os().open("/dev/null", kGenericRead | kGenericWrite, kShareRead | kShareWrite, 0);
    ASSERT_NE(null_device, kInvalidHandle);

    platform::SCSI_PASS_THROUGH_DIRECT request{};
    request.Length = sizeof request;
    request.CdbLength = 6;
    std::uint8_t output[256];
    std::uint32_t returned = 77;
    // SG_IO on a device that is no SCSI device: the request fails.
    EXPECT_FALSE(os().device_control(null_device, platform::IOCTL_SCSI_PASS_THROUGH_DIRECT,
                                     &request, sizeof request, output, sizeof output, &returned));
    EXPECT_EQ(returned, 0u);
    // A control code nothing knows.
    EXPECT_FALSE(os().device_control(null_device, 0x12345, nullptr, 0, nullptr, 0, &returned));
    EXPECT_TRUE(os().close(null_device));
    EXPECT_FALSE(os().device_control(null_device, platform::IOCTL_SCSI_PASS_THROUGH_DIRECT,
                                     &request, sizeof request, output, sizeof output, &returned));
}

TEST(LinuxEvents, AutomaticReset) {
    platform::Event event = os().create_event();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(os().wait_event(event, 1), platform::WaitResult::timeout);
    EXPECT_TRUE(os().set_event(event));
    EXPECT_EQ(os().wait_event(event, 0), platform::WaitResult::signaled);
    EXPECT_EQ(os().wait_event(event, 0), platform::WaitResult::timeout);
    EXPECT_TRUE(os().set_event(event));
    EXPECT_TRUE(os().reset_event(event));
    EXPECT_EQ(os().wait_event(event, 0), platform::WaitResult::timeout);
    EXPECT_TRUE(os().close_event(event));
    EXPECT_EQ(os().wait_event(nullptr, 0), platform::WaitResult::failed);
}

TEST(LinuxClock, SleepMovesTheTick) {
    std::uint32_t before = os().tick_count();
    os().sleep(20);
    std::uint32_t elapsed = os().tick_count() - before;  // unsigned: safe across the wrap
    EXPECT_GE(elapsed, 20u);
}

TEST(LinuxMemory, PageAligned) {
    const std::size_t bytes = 2 * 4096 + 1;
    auto* memory = static_cast<std::uint8_t*>(os().allocate_pages(bytes));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % 4096, 0u);
    std::memset(memory, 0xA5, bytes);
    EXPECT_TRUE(os().free_pages(memory, bytes));
    EXPECT_EQ(os().allocate_pages(0), nullptr);
}

TEST(LinuxPorts, OutputWithoutAccessIsDropped) {
    // Nothing opened "\\.\giveio" in this process: no port is written, and
    // the process does not fault.
    os().port_out(0x1F7, 0xE6);
    SUCCEED();
}

}  // namespace
