// The image drive as a layer: an image stays loaded while it is unchanged,
// however often a program opens it, and is read again once it changes.
#include <gtest/gtest.h>

#include <string>

#include "platform/control_codes.h"
#include "platform/double/fake_platform.h"
#include "platform/memory_files.h"
#include "tests/vdrive/test_images.h"
#include "vdrive/layer.h"

namespace {

constexpr char kImage[] = "/images/disc.bin";
constexpr std::uint32_t kDrive = platform::kGenericRead | platform::kGenericWrite;

// Files in memory that count how often the layer looks at the image and
// opens it.
class CountedFiles final : public platform::FileSystem {
  public:
    platform::MemoryFiles memory;
    mutable int statuses = 0;
    mutable int opens = 0;

    std::unique_ptr<platform::FileReader> open(const std::string& path) const override {
        if (path == kImage) ++opens;
        return memory.open(path);
    }
    platform::FileStatus status(const std::string& path) const override {
        if (path == kImage) ++statuses;
        return memory.status(path);
    }
    std::vector<std::string> entries(const std::string& folder) const override {
        return memory.entries(folder);
    }
    std::string canonical(const std::string& path) const override { return memory.canonical(path); }
};

// The sectors the drive over `handle` says its disc has.
std::int64_t sectors_of(platform::Platform& layer, platform::Handle handle) {
    platform::DISK_GEOMETRY geometry{};
    std::uint32_t returned = 0;
    if (!layer.device_control(handle, platform::IOCTL_CDROM_GET_DRIVE_GEOMETRY, nullptr, 0,
                              &geometry, sizeof geometry, &returned))
        return -1;
    return geometry.Cylinders;
}

// Opens the image as a drive and closes it again: the sectors it had.
std::int64_t open_once(platform::Platform& layer) {
    platform::Handle handle = layer.open(kImage, kDrive, 0, 0);
    if (handle == platform::kInvalidHandle) return -1;
    std::int64_t sectors = sectors_of(layer, handle);
    layer.close(handle);
    return sectors;
}

TEST(ImageDriveLayer, LooksOnceAnOpenAndLoadsAnUnchangedImageOnce) {
    platform::FakePlatform below;
    below.add_device(kImage);
    CountedFiles files;
    files.memory.put(kImage, vdrive_test::make_raw_image(20));
    vdrive::ImageDriveLayer layer(below, files);

    EXPECT_EQ(open_once(layer), 20);
    int loaded_statuses = files.statuses;
    int loaded_opens = files.opens;
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(open_once(layer), 20);
        EXPECT_EQ(files.statuses, loaded_statuses + n) << "one look at the image for each open";
        EXPECT_EQ(files.opens, loaded_opens) << "the image loaded once";
    }

    files.memory.put(kImage, vdrive_test::make_raw_image(30));
    EXPECT_EQ(open_once(layer), 30) << "a changed image is read again";
    EXPECT_GT(files.opens, loaded_opens);
}

// The profile and damage map beside the image set its drive up: one that
// comes, changes or goes makes the drive again, and a wrong one refuses the
// image with its line, as a sheet with a fault is refused.
TEST(ImageDriveLayer, FilesBesideTheImageSetUpItsDriveAgain) {
    platform::FakePlatform below;
    below.add_device(kImage);
    CountedFiles files;
    files.memory.put(kImage, vdrive_test::make_raw_image(20));
    vdrive::ImageDriveLayer layer(below, files);
    struct Row {
        std::string name;
        std::string file;  // beside the image
        std::string text;
        std::string why;  // "": opens
    };
    for (const Row& row : {
             Row{"neither", "", "", ""},
             Row{"wrong_profile", "/images/disc.profile", "speed 4x\n",
                 "has beside it /images/disc.profile, line 1: unknown key \"speed\""},
             Row{"profile_put_right", "/images/disc.profile", "speed-cap 4x\n", ""},
             Row{"wrong_damage", "/images/disc.damage", "# map\n16 unreadable twice\n",
                 "has beside it /images/disc.damage, line 2: unreadable: only \"reads-on-try N\" "
                 "(N from 2 to 1000) may follow"},
             Row{"damage_put_right", "/images/disc.damage", "16 unreadable reads-on-try 2\n", ""},
         }) {
        SCOPED_TRACE(row.name);
        if (!row.file.empty()) files.memory.put(row.file, row.text);
        platform::Handle handle = layer.open(kImage, kDrive, 0, 0);
        if (row.why.empty()) {
            EXPECT_NE(handle, platform::kInvalidHandle) << layer.why_open_failed();
            layer.close(handle);
            continue;
        }
        EXPECT_EQ(handle, platform::kInvalidHandle);
        EXPECT_EQ(layer.why_open_failed(), row.why);
        EXPECT_EQ(layer.open_failure(), platform::OpenFailure::image_content);
    }
}

}  // namespace
