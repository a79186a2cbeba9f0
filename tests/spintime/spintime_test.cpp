// spintime on the test double (its calls, timing on the fake clock, its
// failures) and on the host (what cannot be opened or measured).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/double/fake_platform.h"
#include "tests/harness/case_table.h"
#include "tests/harness/in_process.h"
#include "tests/harness/platform_calls.h"
#include "tools/spintime/spintime.h"

namespace {

using platform::FakePlatform;

constexpr char kDrive[] = "\\\\.\\X:";
constexpr char kUsage[] = "USAGE: spintime.exe \\\\.\\X: from_sec, to_sec, N_SEC\n";
constexpr std::uint32_t kSize = 2048;
constexpr std::uint32_t kReadMs = 7;

std::vector<std::uint8_t> geometry_bytes(std::uint32_t bytes_per_sector) {
    platform::DISK_GEOMETRY geometry{};
    geometry.Cylinders = 1000;
    geometry.MediaType = 11;
    geometry.TracksPerCylinder = 64;
    geometry.SectorsPerTrack = 32;
    geometry.BytesPerSector = bytes_per_sector;
    std::vector<std::uint8_t> bytes(sizeof geometry);
    std::memcpy(bytes.data(), &geometry, sizeof geometry);
    return bytes;
}

// A drive of sectors of `size` bytes whose every read takes kReadMs and
// fills what was asked.
platform::FakeDevice& add_drive(FakePlatform& fake, std::uint32_t size = kSize) {
    platform::FakeDevice& drive = fake.add_device(kDrive);
    drive.reply(platform::IOCTL_CDROM_GET_DRIVE_GEOMETRY,
                {true, sizeof(platform::DISK_GEOMETRY), geometry_bytes(size)});
    drive.read_ms = kReadMs;
    drive.on_read = [](std::int64_t, std::uint32_t length) {
        return platform::ReadReply{true, std::string(length, 'd')};
    };
    return drive;
}

harness::InProcessRun run(FakePlatform& fake, std::vector<std::string> args) {
    return harness::run_on(fake, "spintime", spintime::spintime_main, std::move(args));
}

TEST(Spintime, TimesAFixedReadAndEachTarget) {
    FakePlatform fake;
    add_drive(fake);
    fake.set_clock(1000);
    harness::InProcessRun result = run(fake, {kDrive, "100,", "500,", "3"});

    EXPECT_EQ(result.out, "N SEC\t100\t101\t102\ntime\t14\t14\t14\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);

    harness::expect_single_open(fake, kDrive, platform::kGenericRead,
                                platform::kShareRead | platform::kShareWrite,
                                platform::kAttributeNormal | platform::kFlagNoBuffering);
    std::vector<platform::Call> controls = fake.calls_of(platform::Op::device_control);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].code, 0x2404Cu);
    EXPECT_TRUE(controls[0].input.empty());
    EXPECT_EQ(controls[0].length, 24u);
    std::vector<platform::Call> allocations = fake.calls_of(platform::Op::allocate_pages);
    ASSERT_EQ(allocations.size(), 1u);
    EXPECT_EQ(allocations[0].length, 2 * kSize);

    // Each measurement: tick, sector 100 and 101, sectors 500 + k and the
    // next, tick.
    std::vector<platform::Op> expected_ops{platform::Op::open, platform::Op::device_control,
                                           platform::Op::allocate_pages};
    for (int k = 0; k < 3; ++k) {
        expected_ops.insert(expected_ops.end(),
                            {platform::Op::tick_count, platform::Op::seek, platform::Op::read,
                             platform::Op::seek, platform::Op::read, platform::Op::tick_count});
    }
    expected_ops.insert(expected_ops.end(), {platform::Op::free_pages, platform::Op::close});
    EXPECT_EQ(fake.ops(), expected_ops);
    std::vector<platform::Call> seeks = fake.calls_of(platform::Op::seek);
    ASSERT_EQ(seeks.size(), 6u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(seeks[2 * k].position, 100 * kSize) << k;
        EXPECT_EQ(seeks[2 * k + 1].position, (500 + k) * kSize) << k;
    }
    for (const platform::Call& read : fake.calls_of(platform::Op::read))
        EXPECT_EQ(read.length, 2 * kSize);
    EXPECT_EQ(fake.calls_of(platform::Op::free_pages)[0].length, 2 * kSize);
}

TEST(Spintime, TimesWrapWithTheTickCounter) {
    FakePlatform fake;
    add_drive(fake);
    fake.set_clock(0xFFFFFFFFull - 3);  // the counter wraps within the measurement
    harness::InProcessRun result = run(fake, {kDrive, "0", "1", "1"});
    EXPECT_EQ(result.out, "N SEC\t0\ntime\t14\n");
    EXPECT_EQ(result.status, 0);
}

TEST(Spintime, PositionsBeyond32Bits) {
    FakePlatform fake;
    add_drive(fake);
    harness::InProcessRun result = run(fake, {kDrive, "1048576", "2000000", "1"});
    EXPECT_EQ(result.status, 0);
    std::vector<platform::Call> seeks = fake.calls_of(platform::Op::seek);
    ASSERT_EQ(seeks.size(), 2u);
    EXPECT_EQ(seeks[0].position, std::int64_t{1048576} * kSize);
    EXPECT_EQ(seeks[1].position, std::int64_t{2000000} * kSize);
}

TEST(Spintime, NoMeasurementsStillOpensAndReadsTheGeometry) {
    FakePlatform fake;
    add_drive(fake);
    harness::InProcessRun result = run(fake, {kDrive, "100", "500", "0"});
    EXPECT_EQ(result.out, "N SEC\ntime\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(fake.calls_of(platform::Op::device_control).size(), 1u);
    EXPECT_TRUE(fake.calls_of(platform::Op::read).empty());
}

TEST(Spintime, LabelsCountUpFromTheFixedSectorAndWrap) {
    FakePlatform fake;
    add_drive(fake);
    harness::InProcessRun result = run(fake, {kDrive, "2147483647", "5", "2"});
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "N SEC\t2147483647\t-2147483648");
}

// What a measurement that fails is still timed and printed as, and the one
// line that counts the failures.
struct FailureRow {
    std::string name;
    std::vector<std::string> args;  // after the drive
    std::function<platform::ReadReply(std::int64_t position, std::uint32_t length)> on_read;
    std::string out;
    std::string err;
};

void PrintTo(const FailureRow& row, std::ostream* os) {
    *os << row.name;
}

class SpintimeFailedMeasurements : public testing::TestWithParam<FailureRow> {};

TEST_P(SpintimeFailedMeasurements, AreTimedPrintedAndCounted) {
    const FailureRow& row = GetParam();
    FakePlatform fake;
    platform::FakeDevice& drive = add_drive(fake);
    if (row.on_read) drive.on_read = row.on_read;
    std::vector<std::string> args{kDrive};
    args.insert(args.end(), row.args.begin(), row.args.end());
    harness::InProcessRun result = run(fake, args);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(fake.live_allocations(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpintimeFailedMeasurements,
    testing::Values(
        FailureRow{"one_read_fails",
                   {"10", "20", "3"},
                   [](std::int64_t position, std::uint32_t length) {
                       return platform::ReadReply{position != 21 * kSize, std::string(length, 'd')};
                   },
                   "N SEC\t10\t11\t12\ntime\t14\t14\t14\n",
                   "-ERR: 1 of 3 measurements failed\n"},
        FailureRow{"short_reads_at_the_end",
                   {"10", "20", "3"},
                   [](std::int64_t position, std::uint32_t length) {
                       // The medium ends after sector 21.
                       std::int64_t left = 22 * std::int64_t{kSize} - position;
                       std::size_t bytes = left < length ? static_cast<std::size_t>(left) : length;
                       return platform::ReadReply{true, std::string(bytes, 'd')};
                   },
                   "N SEC\t10\t11\t12\ntime\t14\t14\t14\n",
                   "-ERR: 2 of 3 measurements failed\n"},
        FailureRow{"negative_fixed_sector_cannot_be_sought",
                   {"-1", "20", "2"},
                   nullptr,
                   "N SEC\t-1\t0\ntime\t14\t14\n",
                   "-ERR: 2 of 2 measurements failed\n"}),
    [](const testing::TestParamInfo<FailureRow>& info) { return info.param.name; });

TEST(Spintime, UsageAndRefusedCounts) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int status;
    } rows[] = {
        {"none", {}, 0},
        {"three_arguments", {kDrive, "1", "2"}, 0},
        {"negative_count", {kDrive, "1", "2", "-1"}, -1},
    };
    for (const Row& row : rows) {
        FakePlatform fake;
        add_drive(fake);
        harness::InProcessRun result = run(fake, row.args);
        EXPECT_EQ(result.out, "") << row.name;
        EXPECT_EQ(result.err, kUsage) << row.name;
        EXPECT_EQ(result.status, row.status) << row.name;
        EXPECT_TRUE(fake.calls().empty()) << row.name;
    }
}

TEST(Spintime, NothingPrintedWhenTheDriveCannotBeUsed) {
    struct Row {
        const char* name;
        std::function<void(platform::FakeDevice&)> script;
    } rows[] = {
        {"cannot_open", [](platform::FakeDevice& drive) { drive.openable = false; }},
        {"geometry_refused",
         [](platform::FakeDevice& drive) {
             drive.reply(platform::IOCTL_CDROM_GET_DRIVE_GEOMETRY, {false});
         }},
        {"geometry_without_a_sector_size",
         [](platform::FakeDevice& drive) {
             drive.reply(platform::IOCTL_CDROM_GET_DRIVE_GEOMETRY, {true, 24, geometry_bytes(0)});
         }},
    };
    for (const Row& row : rows) {
        FakePlatform fake;
        row.script(add_drive(fake));
        harness::InProcessRun result = run(fake, {kDrive, "1", "2", "3"});
        EXPECT_EQ(result.out, "") << row.name;
        EXPECT_EQ(result.err, "") << row.name;
        EXPECT_EQ(result.status, -1) << row.name;
        EXPECT_TRUE(fake.calls_of(platform::Op::read).empty()) << row.name;
        EXPECT_EQ(fake.open_handles(), 0) << row.name;
    }
}

TEST(Spintime, BufferThatCannotBeAllocated) {
    FakePlatform fake;
    add_drive(fake);
    fake.fail_allocations = true;
    harness::InProcessRun result = run(fake, {kDrive, "1", "2", "3"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "-ERR: low memory\n");
    EXPECT_EQ(result.status, -1);
    EXPECT_TRUE(fake.calls_of(platform::Op::read).empty());
}

// On the host: names that open nothing, and a file, which has no geometry.
TEST(SpintimeHost, NoDriveNoOutput) {
    harness::expect_case("spintime",
                         {"absent", {"/dev/cdkit-no-drive", "1", "2", "3"}, {}, "", "", -1});
    harness::expect_case("spintime", {"regular_file",
                                      {"disc.raw", "0", "1", "1"},
                                      {{"disc.raw", std::string(8192, 'x')}},
                                      "",
                                      "",
                                      -1});
    harness::expect_case("spintime", {"usage", {"disc.raw", "0", "1"}, {}, "", kUsage, 0});
}

}  // namespace
