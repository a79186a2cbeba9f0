// The system's files as the image drive sees them: what cannot be read is
// refused in the words the system gives for it.
#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "tests/harness/process.h"
#include "vdrive/image.h"

namespace {

TEST(OsFiles, UnreadableSaysWhyInTheSystemsWords) {
    harness::TempDir dir;
    struct Row {
        const char* what;
        std::string path;
        std::errc error;
    } rows[] = {
        {"nothing there", dir.path() + "/none.bin", std::errc::no_such_file_or_directory},
        {"a folder", dir.path(), std::errc::is_a_directory},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        vdrive::Image image;
        std::string why;
        vdrive::Refusal refusal{};
        EXPECT_FALSE(vdrive::recognise_image(platform::os_files(), row.path, image, why, &refusal));
        EXPECT_EQ(why, "cannot be read: " + std::make_error_code(row.error).message());
        EXPECT_EQ(refusal, vdrive::Refusal::unreadable);
    }
}

}  // namespace
