// idescan on the test double (the identify request byte by byte, the model
// field's byte order, which devices are skipped, missing ports) and on the
// host where that is safe.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/double/fake_platform.h"
#include "tests/harness/case_table.h"
#include "tests/harness/in_process.h"
#include "tools/idescan/idescan.h"

namespace {

using platform::FakePlatform;

const std::string kPort0 = "\\\\.\\Scsi0:";
const std::string kPort1 = "\\\\.\\Scsi1:";
constexpr std::size_t kModelOffset = 98;  // identify word 27, in the reply

// What one drive answers: its 512 bytes of identify data, or a refusal.
using Drives = std::map<int, std::optional<std::vector<std::uint8_t>>>;

// Identify data with a model as ATA lays it out: two characters a word, the
// first in the high byte.
std::vector<std::uint8_t> identify_with_model(const std::string& model) {
    std::vector<std::uint8_t> data(512, 0);
    std::string field = model;
    field.resize(40, ' ');
    for (std::size_t word = 0; word < 20; ++word) {
        data[54 + 2 * word] = static_cast<std::uint8_t>(field[2 * word + 1]);
        data[54 + 2 * word + 1] = static_cast<std::uint8_t>(field[2 * word]);
    }
    return data;
}

// A port whose drives answer from `drives` by the drive number in the request.
void add_port(FakePlatform& fake, const std::string& name, const Drives& drives) {
    platform::FakeDevice& port = fake.add_device(name);
    port.controls[platform::IOCTL_SCSI_MINIPORT] = [drives](platform::ControlContext& context) {
        auto found = drives.find(context.input.at(40));
        if (found == drives.end() || !found->second) return false;
        auto* out = static_cast<std::uint8_t*>(context.output);
        std::memcpy(out, context.input.data(), 28);
        std::memcpy(out + 44, found->second->data(), 512);
        context.returned = 556;
        return true;
    };
}

harness::InProcessRun run(FakePlatform& fake) {
    return harness::run_on(fake, "idescan", idescan::idescan_main, {});
}

std::string padded(const std::string& model) {
    std::string line = model;
    line.resize(40, ' ');
    return line + "\n";
}

TEST(Idescan, SendsTheIdentifyRequestToEachDriveOfEachPort) {
    FakePlatform fake;
    add_port(fake, kPort0, {{0, identify_with_model("QEMU HARDDISK")}});
    add_port(fake, kPort1, {{0, identify_with_model("QEMU DVD-ROM")}});
    harness::InProcessRun result = run(fake);
    EXPECT_EQ(result.out, padded("QEMU HARDDISK") + padded("QEMU DVD-ROM"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);

    EXPECT_EQ(fake.ops(),
              (std::vector<platform::Op>{platform::Op::open, platform::Op::device_control,
                                         platform::Op::device_control, platform::Op::close,
                                         platform::Op::open, platform::Op::device_control,
                                         platform::Op::device_control, platform::Op::close}));
    std::vector<platform::Call> opens = fake.calls_of(platform::Op::open);
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].name, kPort0);
    EXPECT_EQ(opens[1].name, kPort1);
    for (const platform::Call& open : opens) {
        EXPECT_EQ(open.access, platform::kGenericRead | platform::kGenericWrite);
        EXPECT_EQ(open.share, platform::kShareRead | platform::kShareWrite);
        EXPECT_EQ(open.flags, platform::kNoFlags);
    }

    std::vector<platform::Call> requests = fake.calls_of(platform::Op::device_control);
    ASSERT_EQ(requests.size(), 4u);
    for (std::size_t k = 0; k < requests.size(); ++k) {
        SCOPED_TRACE(k);
        const platform::Call& request = requests[k];
        EXPECT_EQ(request.code, 0x4D008u);
        EXPECT_EQ(request.length, 557u);
        std::vector<std::uint8_t> expected(60, 0);
        const std::uint8_t header[] = {28,   0,    0,    0,   'S',  'C',  'S', 'I',
                                       'D',  'I',  'S',  'K', 0x10, 0x27, 0,   0,  // 10000 seconds
                                       0x01, 0x05, 0x1B, 0,   // IOCTL_SCSI_MINIPORT_IDENTIFY
                                       0,    0,    0,    0,   // return code
                                       0x11, 0x02, 0,    0};  // 529 bytes follow the header
        std::memcpy(expected.data(), header, sizeof header);
        expected[38] = 0xEC;
        expected[40] = static_cast<std::uint8_t>(k % 2);  // drive 0, then 1
        EXPECT_EQ(request.input, expected);
    }
}

TEST(Idescan, EachWordGivesItsHighByteFirst) {
    std::vector<std::uint8_t> data(512, 0);
    data[54] = 0x53;  // buffer offset 98
    data[55] = 0x54;  // buffer offset 99
    data[92] = 'b';   // word 46, the field's last
    data[93] = 'a';
    FakePlatform fake;
    add_port(fake, kPort0, {{1, data}});
    harness::InProcessRun result = run(fake);
    std::string line = "TS" + std::string(36, '\0') + "ab\n";
    EXPECT_EQ(harness::escaped(result.out),
              harness::escaped(line + "-ERR: Unable to open ScsiPort1\n"));
}

TEST(Idescan, SkipsDevicesThatGiveNoModel) {
    std::vector<std::uint8_t> second_character_zero = identify_with_model("XQEMU");
    second_character_zero[54] = 0;  // the low byte of word 27
    FakePlatform fake;
    add_port(fake, kPort0, {{0, std::nullopt}, {1, second_character_zero}});
    add_port(fake, kPort1, {{1, identify_with_model("SLAVE ONLY")}});
    harness::InProcessRun result = run(fake);
    EXPECT_EQ(result.out, padded("SLAVE ONLY"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(fake.calls_of(platform::Op::device_control).size(), 4u);
}

TEST(Idescan, AnEarlierReplyIsNeverPrintedAgain) {
    // The drive claims success but fills in nothing: the cleared buffer
    // holds a zero where the model would start.
    FakePlatform fake;
    add_port(fake, kPort0, {{0, identify_with_model("FIRST")}});
    fake.add_device(kPort1).controls[platform::IOCTL_SCSI_MINIPORT] =
        [](platform::ControlContext&) { return true; };
    harness::InProcessRun result = run(fake);
    EXPECT_EQ(result.out, padded("FIRST"));
}

TEST(Idescan, MissingPorts) {
    FakePlatform none;
    harness::InProcessRun result = run(none);
    EXPECT_EQ(result.out, "-ERR: Unable to open ScsiPort0\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(none.ops(), std::vector<platform::Op>{platform::Op::open});

    FakePlatform only_port0;
    add_port(only_port0, kPort0, {{0, identify_with_model("DISK")}, {1, std::nullopt}});
    result = run(only_port0);
    EXPECT_EQ(result.out, padded("DISK") + "-ERR: Unable to open ScsiPort1\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(only_port0.open_handles(), 0);
}

// On the host only where no SCSI host exists: elsewhere the scan would send
// IDENTIFY DEVICE to the machine's real disks.
TEST(IdescanHost, NoScsiPort) {
    if (std::filesystem::exists("/sys/class/scsi_host/host0")) {
        GTEST_SKIP() << "this machine has SCSI host 0; idescan runs only in the test VM here";
    }
    harness::expect_case("idescan",
                         {"no_port", {"ignored"}, {}, "-ERR: Unable to open ScsiPort0\n", "", 0});
}

}  // namespace
