// trayjuggle on the test double (the bar, eject then load with their pauses,
// the first refusal ending the run) and on the host (what cannot be opened,
// and what has no tray).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/double/fake_platform.h"
#include "tests/harness/case_table.h"
#include "tests/harness/in_process.h"
#include "tests/harness/platform_calls.h"
#include "tools/trayjuggle/progress_bar.h"
#include "tools/trayjuggle/trayjuggle.h"

namespace {

using platform::FakePlatform;

constexpr char kDrive[] = "\\\\.\\G:";
constexpr std::uint32_t kEject = 0x2D4808;
constexpr std::uint32_t kLoad = 0x2D480C;

harness::InProcessRun run(FakePlatform& fake, std::vector<std::string> args) {
    return harness::run_on(fake, "trayjuggle", trayjuggle::trayjuggle_main, std::move(args));
}

platform::FakeDevice& add_drive(FakePlatform& fake) {
    platform::FakeDevice& drive = fake.add_device(kDrive);
    drive.reply(kEject, {});
    drive.reply(kLoad, {});
    return drive;
}

std::string bar(const char* numbers, int done) {
    std::string line = "\r";
    line.append(numbers).append(" [");
    line.append(done, ':').append(70 - done, '.').append("]");
    return line;
}

TEST(Trayjuggle, OneCycleByDefault) {
    FakePlatform fake;
    add_drive(fake);
    harness::InProcessRun result = run(fake, {kDrive});
    EXPECT_EQ(result.out, bar("01\\01", 70) + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);

    platform::Call open = harness::expect_single_open(fake, kDrive, platform::kGenericRead,
                                                      platform::kShareRead, platform::kNoFlags);
    EXPECT_EQ(fake.ops(), (std::vector<platform::Op>{
                              platform::Op::open, platform::Op::device_control, platform::Op::sleep,
                              platform::Op::device_control, platform::Op::sleep}));
    std::vector<platform::Call> controls = fake.calls_of(platform::Op::device_control);
    EXPECT_EQ(controls[0].code, kEject);
    EXPECT_EQ(controls[1].code, kLoad);
    for (const platform::Call& control : controls) {
        EXPECT_TRUE(control.input.empty());
        EXPECT_EQ(control.length, 0u);
        EXPECT_EQ(control.handle, open.handle);
    }
    // The load comes 100 ms after the eject, and the run 100 ms after that.
    EXPECT_EQ(controls[1].at - controls[0].at, 100u);
    EXPECT_EQ(fake.now() - controls[1].at, 100u);
    for (const platform::Call& pause : fake.calls_of(platform::Op::sleep))
        EXPECT_EQ(pause.length, 100u);
}

TEST(Trayjuggle, ThirteenCycles) {
    FakePlatform fake;
    add_drive(fake);
    harness::InProcessRun result = run(fake, {kDrive, "13"});
    const int done[] = {5, 10, 16, 21, 26, 32, 37, 43, 48, 53, 59, 64, 70};
    std::string expected;
    for (int i = 0; i < 13; ++i) {
        char numbers[16];
        std::snprintf(numbers, sizeof numbers, "%02d\\13", i + 1);
        expected += bar(numbers, done[i]);
    }
    EXPECT_EQ(result.out, expected + "\n");
    EXPECT_EQ(result.status, 0);
    std::vector<platform::Call> controls = fake.calls_of(platform::Op::device_control);
    ASSERT_EQ(controls.size(), 26u);
    for (std::size_t k = 0; k < controls.size(); ++k) {
        EXPECT_EQ(controls[k].code, k % 2 == 0 ? kEject : kLoad) << k;
    }
    EXPECT_EQ(fake.now(), 26 * 100u);
}

TEST(Trayjuggle, WideNumbersAreNotCut) {
    FakePlatform fake;
    add_drive(fake);
    harness::InProcessRun result = run(fake, {kDrive, "100"});
    EXPECT_EQ(result.out.substr(0, 9), "\r01\\100 [");
    EXPECT_NE(result.out.find(bar("100\\100", 70) + "\n"), std::string::npos);
}

TEST(Trayjuggle, NoCycles) {
    for (const char* count : {"0", "-3", "abc", " -x"}) {
        FakePlatform fake;
        add_drive(fake);
        harness::InProcessRun result = run(fake, {kDrive, count, "ignored"});
        EXPECT_EQ(result.out, "\n") << count;
        EXPECT_EQ(result.status, 0) << count;
        EXPECT_TRUE(fake.calls_of(platform::Op::device_control).empty()) << count;
    }
}

TEST(Trayjuggle, FirstRefusalEndsTheRun) {
    struct Row {
        const char* name;
        std::vector<platform::ControlReply> ejects;
        std::vector<platform::ControlReply> loads;
        std::string out;
        std::string err;
        std::vector<std::uint32_t> requests;
    } rows[] = {
        {"eject_refused_in_the_second_cycle",
         {{true}, {false}},
         {{true}},
         bar("01\\03", 23) + bar("02\\03", 46),
         "\n-ERR: eject failed\a\n",
         {kEject, kLoad, kEject}},
        {"load_refused_at_once",
         {{true}},
         {{false}},
         bar("01\\03", 23),
         "\n-ERR: load failed\a\n",
         {kEject, kLoad}},
    };
    for (const Row& row : rows) {
        FakePlatform fake;
        platform::FakeDevice& drive = add_drive(fake);
        drive.replies(kEject, row.ejects);
        drive.replies(kLoad, row.loads);
        harness::InProcessRun result = run(fake, {kDrive, "3"});
        EXPECT_EQ(result.out, row.out) << row.name;
        EXPECT_EQ(harness::escaped(result.err), harness::escaped(row.err)) << row.name;
        EXPECT_EQ(result.status, -1) << row.name;
        std::vector<std::uint32_t> codes;
        for (const platform::Call& call : fake.calls_of(platform::Op::device_control)) {
            codes.push_back(call.code);
        }
        EXPECT_EQ(codes, row.requests) << row.name;
        // No pause follows the refused request.
        EXPECT_EQ(fake.calls().back().op, platform::Op::device_control) << row.name;
    }
}

TEST(Trayjuggle, UsageAndOpenFailure) {
    FakePlatform fake;
    add_drive(fake);
    harness::InProcessRun usage = run(fake, {});
    EXPECT_EQ(usage.out,
              "USAGE:trayjuggle.exe \\\\.\\X: [N_TRY_TO_EJECT]\n"
              "for example trayjuggle.exe \\\\.\\G: 13\n");
    EXPECT_EQ(usage.status, -1);
    EXPECT_TRUE(fake.calls().empty());

    harness::InProcessRun absent = run(fake, {"\\\\.\\Q:", "5"});
    EXPECT_EQ(absent.out, "");
    EXPECT_EQ(harness::escaped(absent.err), harness::escaped("-ERR: open device \\\\.\\Q:\a\n"));
    EXPECT_EQ(absent.status, -1);
    EXPECT_EQ(fake.ops(), std::vector<platform::Op>{platform::Op::open});
}

TEST(TrayjuggleBar, LastCycleFillsTheBarForAnyCount) {
    struct Row {
        std::int64_t cycle;
        std::int32_t count;
        std::int64_t done;
    } rows[] = {
        {1, 1, 70},
        {1, 13, 5},
        {13, 13, 70},
        {1, 71, 0},
        // i × 70 beyond 31 bits.
        {30678338, 30678338, 70},
        {2147483647, 2147483647, 70},
        {2147483646, 2147483647, 69},
        {1073741824, 2147483647, 35},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(trayjuggle::done_cells(row.cycle, row.count), row.done)
            << row.cycle << " of " << row.count;
    }
}

// On the host: a name that opens nothing, and a file, which has no tray.
TEST(TrayjuggleHost, NoDrive) {
    harness::expect_case("trayjuggle", {"absent",
                                        {"/dev/cdkit-no-drive", "2"},
                                        {},
                                        "",
                                        "-ERR: open device /dev/cdkit-no-drive\a\n",
                                        -1});
    harness::expect_case("trayjuggle", {"regular_file",
                                        {"disc.raw", "2"},
                                        {{"disc.raw", "data"}},
                                        bar("01\\02", 35),
                                        "\n-ERR: eject failed\a\n",
                                        -1});
}

}  // namespace
