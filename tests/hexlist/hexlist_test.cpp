#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/harness/case_table.h"

namespace {

using harness::Case;
using harness::Files;

// The listing as the line format describes it, one printf at a time.
std::string listed(const std::string& bytes) {
    std::string text;
    char piece[16];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 12 == 0) {
            std::snprintf(piece, sizeof piece, "%08X: ", static_cast<unsigned>(i));
            text += piece;
        }
        std::snprintf(piece, sizeof piece, " %02X", static_cast<unsigned char>(bytes[i]));
        text += piece;
        if (i % 12 == 11) text += "\n";
    }
    return text;
}

std::string every_byte_value(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i & 0xFF);
    return bytes;
}

const std::string kTwelve = "ABCDEFGHIJKL";
// Past one read of the program, with a partial line at the end.
const std::string kLarge = every_byte_value(12 * 16384 + 12 * 300 + 5);

class Hexlist : public testing::TestWithParam<Case> {};

TEST_P(Hexlist, Run) {
    harness::expect_case("hexlist", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Hexlist,
    testing::Values(
        Case{"three_bytes_no_newline", {"f"}, {{"f", "ABC"}}, "00000000:  41 42 43", "", 0},
        Case{"one_full_line",
             {"f"},
             {{"f", kTwelve}},
             "00000000:  41 42 43 44 45 46 47 48 49 4A 4B 4C\n",
             "",
             0},
        Case{"thirteen_bytes",
             {"f", "ignored"},
             {{"f", kTwelve + "M"}},
             "00000000:  41 42 43 44 45 46 47 48 49 4A 4B 4C\n0000000C:  4D",
             "",
             0},
        Case{"two_full_lines",
             {"f"},
             {{"f", kTwelve + kTwelve}},
             "00000000:  41 42 43 44 45 46 47 48 49 4A 4B 4C\n"
             "0000000C:  41 42 43 44 45 46 47 48 49 4A 4B 4C\n",
             "",
             0},
        Case{"control_bytes_listed", {"f"}, {{"f", "\n\r\x1A"}}, "00000000:  0A 0D 1A", "", 0},
        Case{"empty_file", {"f"}, {{"f", ""}}, "", "", 0},
        // Offsets 0000000C, 00000018, ... 000000FC, 00000108, and every byte value.
        Case{"every_byte_value",
             {"f"},
             {{"f", every_byte_value(300)}},
             listed(every_byte_value(300)),
             "",
             0},
        Case{"several_reads", {"f"}, {{"f", kLarge}}, listed(kLarge), "", 0},
        Case{"no_argument", {}, {}, "", "-ERR: no file name\a\n", -1},
        Case{"missing_file", {"nothere"}, {}, "", "-ERR open nothere file\a\n", -1, Files{}},
        // A directory opens but cannot be read; Windows' C runtime refuses
        // to open one.
        Case{"read_error",
             {"."},
             {},
             "",
             harness::on_windows() ? "-ERR open . file\a\n" : "-ERR: file read error\a\n",
             -1}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

class HexlistShell : public testing::TestWithParam<Case> {};

TEST_P(HexlistShell, Run) {
    harness::expect_shell_case("hexlist", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, HexlistShell,
                         testing::Values(Case{"output_lost",
                                              {"exec \"$0\" f >/dev/full"},
                                              {{"f", kTwelve}},
                                              "",
                                              "-ERR: output write error\a\n",
                                              -1}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
