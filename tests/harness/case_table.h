// Table-driven process tests: each row gives a program's arguments and input
// files and everything the run must leave behind.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/harness/process.h"

namespace harness {

struct Case {
    std::string name;
    std::vector<std::string> args;
    Files files;      // input files placed in the run directory
    std::string out;  // exact standard output
    std::string err;  // exact standard error
    int status = 0;   // exit status as the shell sees it (-1 is 255)
    // When given: every regular file in the directory afterwards, inputs
    // included, with its exact bytes; nothing more, nothing less.
    std::optional<Files> files_after;
};

inline std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}

// Runs the case and checks every field of it with GoogleTest assertions.
void expect_case(const std::string& program, const Case& c, RunOptions options = {});

// The same for a case whose one argument is a /bin/sh script that runs the
// program as "$0", for what a plain run cannot set up: a directory or a link
// in a file's place, a file size limit, a redirected output.
void expect_shell_case(const std::string& program, const Case& c);

// Status as the shell sees an exit code (so -1 is 255).
constexpr int exit_status(int code) {
    return code & 0xFF;
}

// A printable form of bytes for failure messages: C escapes for control bytes.
std::string escaped(const std::string& bytes);

}  // namespace harness
