// The in-process runner that program tests use with the double.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/harness/in_process.h"

namespace {

TEST(InProcess, CapturesStreamsStatusAndFiles) {
    harness::InProcessOptions options;
    options.args = {"first", "second"};
    options.files = {{"in.txt", "abc"}};
    options.prepare = [](const std::string& dir) {
        std::filesystem::create_directory(dir + "/sub");
    };
    harness::InProcessRun run = harness::run_main(
        "prog",
        [](int argc, char** argv) {
            std::printf("%d %s %s", argc, argv[0], argv[2]);
            argv[1][0] = 'F';  // arguments are writable
            std::fputs("warned\n", stderr);
            std::FILE* out = std::fopen("out.bin", "wb");
            std::fputs("xyz", out);
            std::fclose(out);
            return -1;
        },
        options);
    EXPECT_EQ(run.out, "3 prog second");
    EXPECT_EQ(run.err, "warned\n");
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(run.files, (harness::Files{{"in.txt", "abc"}, {"out.bin", "xyz"}}));
}

}  // namespace
