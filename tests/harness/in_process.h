// Runs a program's main function inside the test process, in a fresh
// temporary current directory, with its standard output and error captured
// at the file descriptors (so printf, fputs and fwrite are all caught).
// Programs that touch the platform run this way on the test double.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/harness/process.h"

namespace harness {

struct InProcessOptions {
    std::vector<std::string> args;  // after the program name
    Files files;                    // placed in the directory before the run
    // Called with the directory after the files are placed, for what files
    // cannot express (a directory or a link in a file's place).
    std::function<void(const std::string& dir)> prepare;
};

struct InProcessRun {
    std::string out;
    std::string err;
    int status = 0;  // what main returned, as it returned it
    Files files;     // regular files left in the directory
};

using MainFunction = std::function<int(int argc, char** argv)>;

// argv[0] is `program`; argv holds writable copies of the arguments.
InProcessRun run_main(const std::string& program, const MainFunction& main,
                      const InProcessOptions& options = {});

// A program's main that takes the platform, run on `platform` (the double)
// with these arguments.
inline InProcessRun run_on(platform::Platform& platform, const std::string& program,
                           int (*main)(platform::Platform&, int, char**),
                           std::vector<std::string> args) {
    InProcessOptions options;
    options.args = std::move(args);
    return run_main(
        program, [&platform, main](int argc, char** argv) { return main(platform, argc, argv); },
        options);
}

}  // namespace harness
