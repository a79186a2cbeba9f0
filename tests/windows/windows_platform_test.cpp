// The Windows platform on what a Windows machine (or wine) has: files,
// events, the tick, page memory, libraries, and the records the programs hand
// to DeviceIoControl as the system lays them out. No test here opens a drive,
// a SCSI port or the port access driver.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_reader.h"
#include "platform/platform.h"
#include "platform/windows/scsi_ports.h"
#include "platform/windows/windows_platform.h"
#include "tests/harness/process.h"
#include "tests/windows/record_layouts.h"

namespace {

using platform::kGenericRead;
using platform::kGenericWrite;
using platform::kInvalidHandle;
using platform::kShareRead;

using platform::os;

std::string numbered(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

TEST(WindowsFiles, ReadSeekAndClose) {
    harness::TempDir dir;
    const std::string content = numbered(10000);
    harness::write_file(dir.path() + "/f", content);
    platform::Handle h =
        os().open((dir.path() + "/f").c_str(), kGenericRead, kShareRead, platform::kNoFlags);
    ASSERT_NE(h, kInvalidHandle);
    std::vector<char> buffer(4096);
    std::uint32_t got = 0;
    ASSERT_TRUE(os().read(h, buffer.data(), 4096, &got));
    EXPECT_EQ(got, 4096u);
    EXPECT_EQ(std::string(buffer.data(), got), content.substr(0, 4096));
    ASSERT_TRUE(os().seek(h, 9000));
    ASSERT_TRUE(os().read(h, buffer.data(), 4096, &got));
    EXPECT_EQ(got, 1000u) << "a file gives what it has up to its end";
    EXPECT_EQ(std::string(buffer.data(), got), content.substr(9000));
    ASSERT_TRUE(os().read(h, buffer.data(), 4096, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(os().seek(h, -1));
    EXPECT_TRUE(os().close(h));
}

TEST(WindowsFiles, OpenFailures) {
    harness::TempDir dir;
    struct Row {
        const char* name;
        std::string path;
    } rows[] = {
        {"missing", dir.path() + "/nothere"},
        {"directory", dir.path()},
        {"drive letter that is not there", "\\\\.\\cdkit-no-drive"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(os().open(row.path.c_str(), kGenericRead, kShareRead, platform::kNoFlags),
                  kInvalidHandle)
            << row.name;
    }
}

TEST(WindowsFiles, ControlRequestOnAFileFails) {
    harness::TempDir dir;
    harness::write_file(dir.path() + "/f", "data");
    platform::Handle h = os().open((dir.path() + "/f").c_str(), kGenericRead | kGenericWrite,
                                   kShareRead, platform::kNoFlags);
    ASSERT_NE(h, kInvalidHandle);
    std::uint8_t record[64] = {};
    std::uint32_t returned = 99;
    EXPECT_FALSE(
        os().device_control(h, 0x4D014, record, sizeof record, record, sizeof record, &returned));
    EXPECT_EQ(returned, 0u);
    os().close(h);
}

TEST(WindowsFileReader, ReadsAtOffsets) {
    harness::TempDir dir;
    const std::string content = numbered(70000);
    harness::write_file(dir.path() + "/f", content);
    auto reader = platform::open_file_reader(dir.path() + "/f");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->size(), 70000);
    char buffer[3000];
    struct Row {
        const char* name;
        std::int64_t offset;
        std::size_t length;
        bool ok;
    } rows[] = {
        {"start", 0, 3000, true},          {"middle", 65000, 3000, true},
        {"to the end", 67000, 3000, true}, {"one past the end", 67001, 3000, false},
        {"negative", -1, 10, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(reader->read_at(row.offset, buffer, row.length), row.ok) << row.name;
        if (row.ok) {
            EXPECT_EQ(std::string(buffer, row.length),
                      content.substr(static_cast<std::size_t>(row.offset), row.length))
                << row.name;
        }
    }
    EXPECT_EQ(platform::open_file_reader(dir.path()), nullptr) << "a directory";
    EXPECT_EQ(platform::open_file_reader(dir.path() + "/nothere"), nullptr);
}

TEST(WindowsEvents, AutomaticallyResetting) {
    platform::Event e = os().create_event();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(os().wait_event(e, 0), platform::WaitResult::timeout);
    EXPECT_TRUE(os().set_event(e));
    EXPECT_EQ(os().wait_event(e, 0), platform::WaitResult::signaled);
    EXPECT_EQ(os().wait_event(e, 0), platform::WaitResult::timeout) << "the wait consumed it";
    EXPECT_TRUE(os().set_event(e));
    EXPECT_TRUE(os().reset_event(e));
    EXPECT_EQ(os().wait_event(e, 10), platform::WaitResult::timeout);
    EXPECT_TRUE(os().close_event(e));
    EXPECT_EQ(os().wait_event(nullptr, 0), platform::WaitResult::failed);
}

TEST(WindowsClock, TickAdvancesOverASleep) {
    std::uint32_t before = os().tick_count();
    os().sleep(50);
    std::uint32_t elapsed = os().tick_count() - before;
    // The tick moves in steps of up to 16 ms.
    EXPECT_GE(elapsed, 34u);
}

TEST(WindowsMemory, PagesAreAlignedAndWritable) {
    void* memory = os().allocate_pages(8192);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % 4096, 0u);
    std::memset(memory, 0xA5, 8192);
    EXPECT_EQ(static_cast<unsigned char*>(memory)[8191], 0xA5);
    EXPECT_TRUE(os().free_pages(memory, 8192));
    EXPECT_EQ(os().allocate_pages(0), nullptr);
    EXPECT_FALSE(os().free_pages(nullptr, 10));
}

TEST(WindowsLibraries, ByPathAndByName) {
    std::string path = harness::bin_dir() + "/ElbyECC.dll";
    platform::Library library = os().load_library(path.c_str());
    ASSERT_NE(library, nullptr);
    EXPECT_NE(os().find_entry(library, "CheckECCAndEDC_Mode1"), nullptr);
    EXPECT_EQ(os().find_entry(library, "absent_entry"), nullptr);
    EXPECT_EQ(os().load_library("CDKIT_NOWHERE.DLL"), nullptr);
    EXPECT_EQ(os().find_entry(nullptr, "CheckECCAndEDC_Mode1"), nullptr);
}

TEST(WindowsPorts, OnlyTheDriversNameGrantsAccess) {
    struct Row {
        const char* name;
        bool port_access;
    } rows[] = {
        {"\\\\.\\giveio", true}, {"\\\\.\\GIVEIO", true},  {"\\\\.\\giveio2", false},
        {"giveio", false},       {"\\\\.\\Scsi0:", false}, {"", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(platform::windows_host::is_port_access_name(row.name), row.port_access)
            << row.name;
    }
    EXPECT_FALSE(platform::windows_host::is_port_access_name(nullptr));
}

// Replies of IOCTL_SCSI_GET_INQUIRY_DATA: one bus whose units are chained
// from offset 12, each 12 bytes of record and 36 of inquiry data.
std::vector<std::uint8_t> bus_info(std::vector<std::vector<std::uint8_t>> units) {
    std::vector<std::uint8_t> reply = {1, 0, 0, 0, static_cast<std::uint8_t>(units.size()), 7, 0, 0,
                                       0, 0, 0, 0};
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (i == 0) reply[8] = static_cast<std::uint8_t>(reply.size());
        std::vector<std::uint8_t> record = {
            units[i][0], units[i][1], units[i][2], units[i][3], 36, 0, 0, 0, 0, 0, 0, 0};
        std::size_t next = i + 1 < units.size() ? reply.size() + 48 : 0;
        record[8] = static_cast<std::uint8_t>(next);
        reply.insert(reply.end(), record.begin(), record.end());
        reply.insert(reply.end(), 36, 0x20);
    }
    return reply;
}

TEST(WindowsScsiPorts, UnitsListedByThePort) {
    // path, target, lun, claimed
    const std::vector<std::uint8_t> reply =
        bus_info({{0, 0, 0, 1}, {0, 1, 0, 0}, {1, 2, 0, 0}, {0, 3, 1, 1}});
    struct Row {
        const char* name;
        int target, lun;
        bool found, claimed;
    } rows[] = {
        {"claimed disk", 0, 0, true, true},
        {"unclaimed unit", 1, 0, true, false},
        {"second bus is not ASPI's", 2, 0, false, false},
        {"last in the chain", 3, 1, true, true},
        {"absent", 5, 0, false, false},
        {"lun of another target", 0, 1, false, false},
    };
    for (const Row& row : rows) {
        auto unit = platform::windows_host::find_listed_unit(reply.data(), reply.size(), row.target,
                                                             row.lun);
        EXPECT_EQ(unit.has_value(), row.found) << row.name;
        if (unit) {
            EXPECT_EQ(unit->claimed, row.claimed) << row.name;
        }
    }
}

TEST(WindowsScsiPorts, MalformedRepliesFindNothing) {
    std::vector<std::uint8_t> good = bus_info({{0, 1, 0, 0}});
    std::vector<std::uint8_t> loop = bus_info({{0, 2, 0, 0}});
    loop[12 + 8] = 12;  // the unit names itself as the next
    std::vector<std::uint8_t> past_end = good;
    past_end[8] = 200;
    std::vector<std::uint8_t> no_buses = good;
    no_buses[0] = 0;
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t length;
    } rows[] = {
        {"empty", {}, 0},
        {"cut inside the record", good, 20},
        {"offset past the end", past_end, past_end.size()},
        {"no buses", no_buses, no_buses.size()},
        {"chain that loops", loop, loop.size()},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(platform::windows_host::find_listed_unit(row.bytes.data(), row.length, 1, 0))
            << row.name;
    }
    EXPECT_EQ(platform::windows_host::port_name(12), "\\\\.\\Scsi12:");
}

// Our records as the system's headers lay them out, for this target.
TEST(WindowsRecords, OursMatchTheSystems) {
    std::vector<record_layouts::Field> ours = record_layouts::ours();
    std::vector<record_layouts::Field> systems = record_layouts::systems();
    ASSERT_EQ(ours.size(), systems.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].name, systems[i].name);
        EXPECT_EQ(ours[i].value, systems[i].value) << ours[i].name;
    }
}

}  // namespace
