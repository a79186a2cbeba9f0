// The built rawgrab with the real platform and ASPI library, as far as this
// machine shows them without sending anything to a real device.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/linux/scsi_sysfs.h"
#include "tests/harness/case_table.h"
#include "tests/harness/process.h"

namespace {

TEST(RawgrabProcess, ListOnAMachineWithoutScsiHosts) {
    if (platform::linux_host::count_scsi_hosts({}) > 0) {
        GTEST_SKIP() << "this machine has SCSI hosts; the list would reach real devices";
    }
    harness::RunOptions options;
    options.args = {"?"};
    harness::Run run = harness::run("rawgrab", options);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "");
    std::string expected;
    for (int lba = 0; lba < 150; ++lba) {
        int a = lba + 150, b = lba + 151;
        char line[64];
        std::snprintf(line, sizeof line, "\rread 00:%02d:%02d/00:%02d:%02d error\n\t\t\t\t\t",
                      a / 75, a % 75, b / 75, b % 75);
        expected += line;
    }
    EXPECT_EQ(harness::escaped(run.out), harness::escaped(expected));
    EXPECT_EQ(run.files, (harness::Files{{"sector.dat", ""}, {"sector.sub", ""}}));
}

TEST(RawgrabProcess, AspiLibraryNotBesideTheProgram) {
    // The copy that runs has no libwnaspi32.so beside it.
    harness::RunOptions options;
    options.args = {"1.0"};
    options.beside = {"rawgrab"};
    harness::Run run = harness::run("rawgrab", options);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(harness::escaped(run.out), harness::escaped("\rread 00:02:00/00:02:01 "));
    EXPECT_EQ(run.err, "-ERR:ASPI32 library not found\a\n");
    EXPECT_EQ(run.files, (harness::Files{{"sector.dat", ""}, {"sector.sub", ""}}));
}

// A sheet naming a file that is not there: its reason once, then the run
// ends with nothing more, instead of probing for 18 minutes.
TEST(RawgrabProcess, ImageRefusedForItsContent) {
    harness::RunOptions options;
    options.args = {"./bad.cue"};
    options.files = {
        {"bad.cue", "FILE \"DISC.BIN\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"}};
    options.timeout_seconds = 30;  // the old loop would take 18 minutes
    harness::Run run = harness::run("rawgrab", options);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(harness::escaped(run.out), harness::escaped("\rread 00:02:00/00:02:01 "));
    EXPECT_EQ(run.err,
              "-ERR: ./bad.cue names the image file \"DISC.BIN\" on line 1, which is not beside "
              "it\n");
    EXPECT_EQ(run.files,
              (harness::Files{
                  {"bad.cue", options.files["bad.cue"]}, {"sector.dat", ""}, {"sector.sub", ""}}));
}

}  // namespace
