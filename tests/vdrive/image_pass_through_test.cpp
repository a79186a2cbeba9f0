// A disc image named as a drive on the Linux platform: opened for reading and
// writing as the SCSI transport opens a drive, and sent pass-through requests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/control_codes.h"
#include "tests/harness/host_platform.h"
#include "tests/harness/in_process.h"
#include "tests/harness/process.h"
#include "tests/vdrive/test_images.h"

namespace {

using namespace harness::host_calls;
using platform::SCSI_PASS_THROUGH_DIRECT;

constexpr std::uint32_t kRecord = sizeof(SCSI_PASS_THROUGH_DIRECT);
constexpr std::uint32_t kDrive = kGenericRead | kGenericWrite;
constexpr std::uint32_t kShare = kShareRead | kShareWrite;

// One request as the transport lays it out: sense asked for in what the
// 256-byte output leaves after the record, the output prefilled with 0x55.
struct Request {
    SCSI_PASS_THROUGH_DIRECT record{};
    std::uint8_t output[256];
    std::string data;
    std::uint32_t returned = 0;

    Request(std::initializer_list<std::uint8_t> cdb, std::uint32_t length) : data(length, '\0') {
        std::memset(output, 0x55, sizeof output);
        record.Length = kRecord;
        record.CdbLength = static_cast<std::uint8_t>(cdb.size());
        record.SenseInfoLength = static_cast<std::uint8_t>(sizeof output - kRecord);
        record.DataIn = platform::SCSI_IOCTL_DATA_IN;
        record.DataTransferLength = length;
        record.TimeOutValue = 90000;
        record.DataBuffer = data.data();
        record.SenseInfoOffset = kRecord;
        std::memcpy(record.Cdb, cdb.begin(), cdb.size());
    }

    bool send(platform::Handle handle) {
        bool ok = os().device_control(handle, platform::IOCTL_SCSI_PASS_THROUGH_DIRECT, &record,
                                      kRecord, output, sizeof output, &returned);
        if (ok) std::memcpy(&record, output, kRecord);
        return ok;
    }
    std::string sense() const {
        return std::string(reinterpret_cast<const char*>(output) + kRecord,
                           sizeof output - kRecord);
    }
};

TEST(ImageDrive, AnswersPassThroughRequests) {
    harness::TempDir dir;
    std::string path = dir.path() + "/disc.iso";
    harness::write_file(path, vdrive_test::make_iso_image(40));
    platform::Handle drive = os().open(path.c_str(), kDrive, kShare, 0);
    ASSERT_NE(drive, kInvalidHandle);

    Request inquiry({0x12, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0}, 255);
    ASSERT_TRUE(inquiry.send(drive));
    EXPECT_EQ(inquiry.record.ScsiStatus, 0);
    EXPECT_EQ(inquiry.record.DataTransferLength, 36u);
    EXPECT_EQ(inquiry.returned, kRecord);
    EXPECT_EQ(inquiry.data.substr(8, 28), "CDKIT   IMAGE DRIVE     1.0 ");
    EXPECT_EQ(inquiry.sense(), std::string(sizeof inquiry.output - kRecord, '\x55'));

    Request read({0xB9, 0, 0, 0, 2, 16, 0, 2, 17, 0xF8, 1, 0}, 2448);
    ASSERT_TRUE(read.send(drive));
    EXPECT_EQ(read.record.ScsiStatus, 0);
    EXPECT_EQ(read.record.DataTransferLength, 2448u);
    EXPECT_EQ(read.data.substr(12, 4), std::string("\x00\x02\x16\x01", 4));
    EXPECT_EQ(read.data.substr(16, 6),
              "\x01"
              "CD001");

    // Rejected: status CHECK CONDITION and the fixed-format sense after the
    // record, the rest of the sense area untouched.
    Request unknown({0xFF, 0, 0, 0, 2, 0}, 0);
    ASSERT_TRUE(unknown.send(drive));
    EXPECT_EQ(unknown.record.ScsiStatus, 2);
    EXPECT_EQ(unknown.record.SenseInfoLength, 18);
    EXPECT_EQ(unknown.returned, kRecord + 18);
    EXPECT_EQ(unknown.sense(),
              std::string(
                  "\x70\x00\x05\x00\x00\x00\x00\x0A\x00\x00\x00\x00\x20\x00\x00\x00\x00\x00", 18) +
                  std::string(sizeof unknown.output - kRecord - 18, '\x55'));

    // A read command given data to take fails as a whole.
    Request backwards({0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 2048);
    backwards.record.DataIn = platform::SCSI_IOCTL_DATA_OUT;
    EXPECT_FALSE(backwards.send(drive));
    EXPECT_TRUE(os().close(drive));
}

// The system's own tray, lock and geometry requests on the drive's handle.
TEST(ImageDrive, AnswersTheTrayLockAndGeometryRequests) {
    harness::TempDir dir;
    std::string path = dir.path() + "/disc.iso";
    harness::write_file(path, vdrive_test::make_iso_image(40));
    platform::Handle drive = os().open(path.c_str(), kDrive, kShare, 0);
    ASSERT_NE(drive, kInvalidHandle);
    auto control = [&](std::uint32_t code, const void* input, std::uint32_t input_length,
                       void* output, std::uint32_t output_length, std::uint32_t* returned) {
        return os().device_control(drive, code, input, input_length, output, output_length,
                                   returned);
    };

    platform::DISK_GEOMETRY geometry{};
    std::uint32_t returned = 0;
    ASSERT_TRUE(control(platform::IOCTL_CDROM_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry,
                        sizeof geometry, &returned));
    EXPECT_EQ(returned, sizeof geometry);
    EXPECT_EQ(geometry.BytesPerSector, 2048u);
    EXPECT_EQ(geometry.Cylinders, 40);

    platform::PREVENT_MEDIA_REMOVAL lock{1};
    platform::PREVENT_MEDIA_REMOVAL unlock{0};
    ASSERT_TRUE(
        control(platform::IOCTL_CDROM_MEDIA_REMOVAL, &lock, sizeof lock, nullptr, 0, nullptr));
    EXPECT_FALSE(control(platform::IOCTL_STORAGE_EJECT_MEDIA, nullptr, 0, nullptr, 0, nullptr));
    ASSERT_TRUE(
        control(platform::IOCTL_CDROM_MEDIA_REMOVAL, &unlock, sizeof unlock, nullptr, 0, nullptr));
    EXPECT_TRUE(control(platform::IOCTL_STORAGE_EJECT_MEDIA, nullptr, 0, nullptr, 0, nullptr));
    Request ready({0x00, 0, 0, 0, 0, 0}, 0);
    ASSERT_TRUE(ready.send(drive));
    EXPECT_EQ(ready.record.ScsiStatus, 0x02) << "no medium while the tray is open";
    EXPECT_TRUE(control(platform::IOCTL_STORAGE_LOAD_MEDIA, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_FALSE(control(platform::IOCTL_SCSI_MINIPORT, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_TRUE(os().close(drive));
}

TEST(ImageDrive, ReadOnlyOpenIsAFileNotADrive) {
    harness::TempDir dir;
    std::string path = dir.path() + "/disc.iso";
    harness::write_file(path, vdrive_test::make_iso_image(40));
    platform::Handle file = os().open(path.c_str(), kGenericRead, platform::kShareRead, 0);
    ASSERT_NE(file, kInvalidHandle);
    Request inquiry({0x12, 0, 0, 0, 0xFF, 0}, 255);
    EXPECT_FALSE(inquiry.send(file));
    EXPECT_TRUE(os().close(file));
}

// A file that is no disc image is refused at open, with the reason for the
// caller to print, however often it is opened; read-only, it stays a file.
TEST(ImageDrive, RefusesAFileThatIsNoImage) {
    const std::string why =
        "is no disc image: it starts without the sync pattern of raw sectors and has no volume "
        "descriptor at sector 16 of 2048-byte sectors";
    harness::InProcessRun run = harness::run_main(
        "opener",
        [&](int, char**) {
            int refused = 0;
            for (int i = 0; i < 3; ++i) {
                refused += os().open("./notes.txt", kDrive, kShare, 0) == kInvalidHandle &&
                           os().why_open_failed() == why;
            }
            platform::Handle file = os().open("./notes.txt", kGenericRead, platform::kShareRead, 0);
            if (file == kInvalidHandle || !os().close(file) || os().why_open_failed() != "")
                return 1;
            return refused;
        },
        {.files = {{"notes.txt", "not a disc\n"}}});
    EXPECT_EQ(run.status, 3);
    // Saying so is the caller's: the platform prints nothing.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

TEST(ImageDrive, FixtureServedWithItsSubchannel) {
    std::string fixtures = harness::fixtures_dir();
    if (fixtures.empty()) GTEST_SKIP() << "no fixtures folder beside the project";
    std::string image = harness::read_file(fixtures + "/basic_image.bin");
    std::string sub = harness::read_file(fixtures + "/basic_image.sub");
    std::string path = fixtures + "/basic_image.bin";
    platform::Handle drive = os().open(path.c_str(), kDrive, kShare, 0);
    ASSERT_NE(drive, kInvalidHandle);
    Request read({0xB9, 0, 0, 0, 3, 0, 0, 3, 1, 0xF8, 1, 0}, 2448);  // LBA 75
    ASSERT_TRUE(read.send(drive));
    EXPECT_TRUE(read.data == image.substr(75 * 2352, 2352) + sub.substr(75 * 96, 96));
    EXPECT_TRUE(os().close(drive));
}

}  // namespace
