// The Linux side of the drive requests (geometry, tray lock, eject, load,
// the miniport identify) on what this machine can show safely: files and
// /dev/null, which are no drives, a made-up sysfs tree, and the command block
// itself. Real drives answer only in the test VM.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/control_codes.h"
#include "platform/linux/miniport_identify.h"
#include "platform/linux/scsi_sysfs.h"
#include "platform/platform.h"
#include "scsi/commands.h"
#include "tests/harness/process.h"

namespace {

namespace fs = std::filesystem;
using platform::kGenericRead;
using platform::kGenericWrite;
using platform::kInvalidHandle;
using platform::kShareRead;
using platform::kShareWrite;

platform::Platform& os() {
    return host::platform();
}

// Every drive request fails on a handle that is no drive, and says it
// returned nothing.
TEST(LinuxDriveRequests, FailOnWhatIsNoDrive) {
    harness::TempDir dir;
    std::string file = dir.path() + "/disc.raw";
    harness::write_file(file, std::string(4096, 'x'));
    struct Opened {
        const char* what;
        platform::Handle handle;
    } handles[] = {
        {"regular file", os().open(file.c_str(), kGenericRead, kShareRead, 0)},
        {"character device", os().open("/dev/null", kGenericRead, kShareRead, 0)},
    };
    for (const Opened& opened : handles) {
        SCOPED_TRACE(opened.what);
        ASSERT_NE(opened.handle, kInvalidHandle);
        platform::DISK_GEOMETRY geometry{};
        std::uint32_t returned = 77;
        EXPECT_FALSE(os().device_control(opened.handle, platform::IOCTL_CDROM_GET_DRIVE_GEOMETRY,
                                         nullptr, 0, &geometry, sizeof geometry, &returned));
        EXPECT_EQ(returned, 0u);
        EXPECT_EQ(geometry.BytesPerSector, 0u);
        platform::PREVENT_MEDIA_REMOVAL lock{1};
        EXPECT_FALSE(os().device_control(opened.handle, platform::IOCTL_CDROM_MEDIA_REMOVAL, &lock,
                                         sizeof lock, nullptr, 0, &returned));
        EXPECT_FALSE(os().device_control(opened.handle, platform::IOCTL_STORAGE_EJECT_MEDIA,
                                         nullptr, 0, nullptr, 0, &returned));
        EXPECT_FALSE(os().device_control(opened.handle, platform::IOCTL_STORAGE_LOAD_MEDIA, nullptr,
                                         0, nullptr, 0, &returned));
        EXPECT_TRUE(os().close(opened.handle));
    }
}

TEST(LinuxDriveRequests, ScsiPortNames) {
    struct Row {
        const char* name;
        int port;
    } rows[] = {
        {"\\\\.\\Scsi0:", 0},   {"\\\\.\\Scsi1:", 1},   {"\\\\.\\SCSI12:", 12},
        {"\\\\.\\scsi3:", 3},   {"\\\\.\\Scsi:", -1},   {"\\\\.\\Scsi0", -1},
        {"\\\\.\\Scsi0:x", -1}, {"\\\\.\\Scsi-1:", -1}, {"\\\\.\\Scsi1234567:", -1},
        {"Scsi0:", -1},         {"/dev/sg0", -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(platform::linux_host::scsi_port_number(row.name), row.port) << row.name;
    }
}

TEST(LinuxDriveRequests, AbsentScsiPortDoesNotOpen) {
    int absent = 999;
    while (absent > 0 && fs::exists("/sys/class/scsi_host/host" + std::to_string(absent))) {
        --absent;
    }
    std::string name = "\\\\.\\Scsi" + std::to_string(absent) + ":";
    EXPECT_EQ(os().open(name.c_str(), kGenericRead | kGenericWrite, kShareRead | kShareWrite, 0),
              kInvalidHandle);
}

// The SCSI generic node of host:0:target:0, as sysfs lists it.
TEST(LinuxDriveRequests, GenericNodeOfATarget) {
    harness::TempDir sys;
    fs::path devices = fs::path(sys.path()) / "class/scsi_device";
    fs::create_directories(devices / "0:0:0:0/device/scsi_generic/sg0");
    fs::create_directories(devices / "1:0:0:0/device/scsi_generic/sg2");
    fs::create_directories(devices / "1:0:1:0/device/scsi_generic/sg3");
    fs::create_directories(devices / "2:0:0:0/device");                   // no generic node
    fs::create_directories(devices / "3:1:0:0/device/scsi_generic/sg5");  // another channel

    // Drive d of a port is the device at host:0:d:0.
    platform::linux_host::SystemLayout layout{sys.path(), "/dev"};
    auto drive = [&](int host, int target) {
        return platform::linux_host::generic_device(layout, host, 0, target, 0);
    };
    EXPECT_EQ(drive(0, 0), "/dev/sg0");
    EXPECT_EQ(drive(1, 0), "/dev/sg2");
    EXPECT_EQ(drive(1, 1), "/dev/sg3");
    EXPECT_EQ(drive(0, 1), "");
    EXPECT_EQ(drive(2, 0), "");
    EXPECT_EQ(drive(3, 0), "");
}

// IDENTIFY DEVICE as ATA PASS-THROUGH(16): PIO data-in, one 512-byte block
// counted in the sector count, from the device.
TEST(LinuxDriveRequests, IdentifyCommandBlock) {
    std::array<std::uint8_t, 16> cdb = scsi::cmd::ata_pass_through_in(0xEC);
    EXPECT_EQ(
        std::vector<std::uint8_t>(cdb.begin(), cdb.end()),
        (std::vector<std::uint8_t>{0x85, 0x08, 0x0E, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0}));
}

}  // namespace
