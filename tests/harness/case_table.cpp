#include "tests/harness/case_table.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace harness {

std::string escaped(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        switch (c) {
            case '\n':
                text += "\\n";
                break;
            case '\r':
                text += "\\r";
                break;
            case '\t':
                text += "\\t";
                break;
            case '\a':
                text += "\\a";
                break;
            case '\\':
                text += "\\\\";
                break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02X", c);
                    text += hex;
                } else {
                    text += static_cast<char>(c);
                }
        }
    }
    return text;
}

void expect_case(const std::string& program, const Case& c, RunOptions options) {
    SCOPED_TRACE(program + ": " + c.name);
    options.args = c.args;
    for (const auto& [name, bytes] : c.files) options.files[name] = bytes;
    Run result = run(program, options);
    EXPECT_FALSE(result.signaled) << "killed by a signal, status " << result.status;
    EXPECT_EQ(escaped(result.out), escaped(c.out)) << "standard output";
    EXPECT_EQ(escaped(result.err), escaped(c.err)) << "standard error";
    EXPECT_EQ(result.status, exit_status(c.status)) << "exit status";
    if (c.files_after) {
        Files expected = *c.files_after;
        for (const auto& [name, bytes] : expected) {
            auto found = result.files.find(name);
            if (found == result.files.end()) {
                ADD_FAILURE() << "missing file " << name;
            } else if (found->second != bytes) {
                ADD_FAILURE() << "file " << name << " differs: " << found->second.size()
                              << " bytes, expected " << bytes.size();
            }
        }
        for (const auto& [name, bytes] : result.files) {
            if (!expected.count(name)) ADD_FAILURE() << "unexpected file " << name;
        }
    }
}

void expect_shell_case(const std::string& program, const Case& c) {
    Case shell = c;
    shell.args = {"-c", c.args.at(0), program_command(program)};
    expect_case("/bin/sh", shell);
}

}  // namespace harness
