// traylatch on the test double (mode letters, the lock byte, its ends) and on
// the host (what cannot be opened, and what is no drive).
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/double/fake_platform.h"
#include "tests/harness/case_table.h"
#include "tests/harness/in_process.h"
#include "tests/harness/platform_calls.h"
#include "tools/traylatch/traylatch.h"

namespace {

using platform::FakePlatform;

constexpr char kDrive[] = "\\\\.\\G:";
const std::string kHeader =
    "CD-ROM lock'er for 9x/NT IOCTL drive by Tarnwick\n"
    " *  *  * a disc stays where it is put *  *  *\n\n";
const std::string kUsage = "USAGE:\n\ttraylatch.exe \\\\.\\X: {+,-}\n";

harness::InProcessRun run(FakePlatform& fake, std::vector<std::string> args) {
    return harness::run_on(fake, "traylatch", traylatch::traylatch_main, std::move(args));
}

struct Row {
    std::string name;
    std::vector<std::string> args;
    bool drive_accepts = true;
    std::string out;  // after the banner lines
    std::string err;
    int status;
    int lock_byte;  // the byte sent, or -1 when no request is made
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class Traylatch : public testing::TestWithParam<Row> {};

TEST_P(Traylatch, Run) {
    const Row& row = GetParam();
    FakePlatform fake;
    platform::FakeDevice& drive = fake.add_device(kDrive);
    drive.reply(platform::IOCTL_CDROM_MEDIA_REMOVAL, {row.drive_accepts});
    harness::InProcessRun result = run(fake, row.args);

    EXPECT_EQ(harness::escaped(result.out), harness::escaped(kHeader + row.out));
    EXPECT_EQ(harness::escaped(result.err), harness::escaped(row.err));
    EXPECT_EQ(result.status, row.status);
    std::vector<platform::Call> controls = fake.calls_of(platform::Op::device_control);
    if (row.lock_byte < 0) {
        EXPECT_TRUE(controls.empty());
        return;
    }
    platform::Call open = harness::expect_single_open(fake, kDrive, platform::kGenericRead,
                                                      platform::kShareRead, platform::kNoFlags);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].handle, open.handle);
    EXPECT_EQ(controls[0].code, 0x24804u);
    EXPECT_EQ(controls[0].input, (std::vector<std::uint8_t>{std::uint8_t(row.lock_byte)}));
    EXPECT_EQ(controls[0].length, 0u);
    // The lock is meant to outlast the run: the handle is left to the
    // process's end.
    EXPECT_TRUE(fake.calls_of(platform::Op::close).empty());
}

const std::string kLocking = "try to LOCK drive \\\\.\\G:...";
const std::string kUnlocking = "try to UNLOCK drive \\\\.\\G:...";

INSTANTIATE_TEST_SUITE_P(
    Table, Traylatch,
    testing::Values(
        Row{"lock", {kDrive, "+"}, true, kLocking + "+OK\n", "", 0, 1},
        Row{"unlock", {kDrive, "-"}, true, kUnlocking + "+OK\n", "", 0, 0},
        Row{"plus_with_letters_locks", {kDrive, "+abc"}, true, kLocking + "+OK\n", "", 0, 1},
        Row{"minus_then_plus_unlocks", {kDrive, "-+"}, true, kUnlocking + "+OK\n", "", 0, 0},
        Row{"third_argument_ignored", {kDrive, "+", "extra"}, true, kLocking + "+OK\n", "", 0, 1},
        Row{"drive_refuses", {kDrive, "+"}, false, kLocking + "-ERR:\a\n", "", -1, 1},
        Row{"drive_refuses_unlock", {kDrive, "-"}, false, kUnlocking + "-ERR:\a\n", "", -1, 0},
        Row{"no_arguments", {}, true, kUsage, "", -1, -1},
        Row{"only_the_drive", {kDrive}, true, kUsage, "", -1, -1},
        Row{"letter_mode", {kDrive, "x"}, true, "", "-ERR: in arg x\n", -1, -1},
        Row{"empty_mode", {kDrive, ""}, true, "", std::string("-ERR: in arg \0\n", 15), -1, -1},
        Row{"drive_absent", {"\\\\.\\Q:", "+"}, true, "-ERR: get CD-ROM\n", "", -1, -1}),
    [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

TEST(Traylatch, InvalidModeTouchesNoDevice) {
    FakePlatform fake;
    fake.add_device(kDrive);
    run(fake, {kDrive, "x"});
    EXPECT_TRUE(fake.calls().empty());
}

// On the host: a name that opens nothing, and a file, which has no tray.
TEST(TraylatchHost, NoDrive) {
    harness::expect_case(
        "traylatch",
        {"absent", {"/dev/cdkit-no-drive", "+"}, {}, kHeader + "-ERR: get CD-ROM\n", "", -1});
    harness::expect_case("traylatch", {"regular_file",
                                       {"disc.raw", "-"},
                                       {{"disc.raw", "data"}},
                                       kHeader + "try to UNLOCK drive disc.raw...-ERR:\a\n",
                                       "",
                                       -1});
}

}  // namespace
