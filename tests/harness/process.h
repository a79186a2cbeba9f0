// Runs a built program as a separate process in a fresh temporary directory
// and captures everything it leaves: both output streams as exact bytes, the
// exit status and the files in the directory.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace harness {

using Files = std::map<std::string, std::string>;  // file name -> exact bytes

struct RunOptions {
    std::vector<std::string> args;           // after the program name
    Files files;                             // placed in the directory before the run
    std::map<std::string, std::string> env;  // added to the inherited environment
    std::string stdin_data;
    // Files from the build's bin directory copied into the run directory; when
    // the program itself is among them, the copy is what runs (so it finds
    // only the libraries placed beside it).
    std::vector<std::string> beside;
    // Files from anywhere (full paths) copied into the run directory under
    // their own names, as `beside` does (a library built elsewhere).
    std::vector<std::string> beside_paths;
    int timeout_seconds = 120;
};

struct Run {
    std::string out;
    std::string err;
    int status = -1;        // exit status 0..255; 128 + signal when killed
    bool signaled = false;  // killed by a signal (a crash or the timeout)
    Files files;            // regular files left in the directory, copies excluded
};

// The directory that holds the built programs and libraries.
std::string bin_dir();

// Whether runs are of the Windows build: the test run names its programs'
// directory in CDKIT_WINDOWS_BIN and the loader that runs them (wine) in
// CDKIT_WINDOWS_RUNNER, or names a file of such NAME=VALUE lines (wine's own
// settings among them) in CDKIT_WINDOWS_SETTINGS. A program NAME is then
// NAME.exe there, a library
// libNAME.so the DLL the programs load, and a file built in this tree is
// taken from the same place in the Windows build; both output streams are
// compared with each "\r\n" read as "\n". Where Windows rightly differs, an
// expectation says so with this.
bool on_windows();
// The command that runs a program from a shell script: its path, or under
// Windows a script that hands the program to wine.
std::string program_command(const std::string& program);
// The project's shared folder of fixtures, beside the checkout.
std::string shared_dir();
// The fixtures folder, or "" when it is absent (tests then skip).
std::string fixtures_dir();

// A temporary directory removed when the object goes away.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

Run run(const std::string& program, const RunOptions& options);
// The same, in a directory the caller owns (for runs that build on each other).
Run run_in(const std::string& dir, const std::string& program, const RunOptions& options);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace harness
