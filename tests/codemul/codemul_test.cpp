#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/harness/case_table.h"

namespace {

using harness::Case;

// The codewords of 0 to 15 (n * 23 in 16 bits).
const std::array<std::string, 16> kRows = {
    "0000000000000000", "0000000000010111", "0000000000101110", "0000000001000101",
    "0000000001011100", "0000000001110011", "0000000010001010", "0000000010100001",
    "0000000010111000", "0000000011001111", "0000000011100110", "0000000011111101",
    "0000000100010100", "0000000100101011", "0000000101000010", "0000000101011001",
};

// What the decoder prints for an input, given the distances it must find.
std::string decoded(const std::string& input, const std::array<int, 16>& distances, int choice) {
    std::string text;
    for (const std::string& row : kRows) text += row + "\n";
    text += input + "\n";
    for (int j = 0; j < 16; ++j) {
        text += std::to_string(j) + ":" + kRows[j] + "(" + std::to_string(distances[j]) + ")\n";
    }
    return text + "recorver: " + std::to_string(choice) + "\n";
}

const char kUsage[] =
    "USAGE:\ncodemul.exe +NUM (for encoder)\ncodemul.exe bit_string (for decoder)\n"
    "for example:\ncodemul.exe +12\ncodemul.exe 000000001101001\n";

class Codemul : public testing::TestWithParam<Case> {};

TEST_P(Codemul, Run) {
    harness::expect_case("codemul", GetParam());
}

std::array<int, 16> all(int d) {
    std::array<int, 16> distances;
    distances.fill(d);
    return distances;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Codemul,
    testing::Values(
        Case{"usage", {}, {}, kUsage, "", -1},
        Case{"encode_12", {"+12"}, {}, "12 * 23 ==0000000100010100\n", "", 0},
        Case{"encode_lone_plus", {"+"}, {}, "0 * 23 ==0000000000000000\n", "", 0},
        Case{"encode_drops_high_bits", {"+3000"}, {}, "3000 * 23 ==0000110110001000\n", "", 0},
        Case{"encode_extra_args_ignored", {"+1", "junk"}, {}, "1 * 23 ==0000000000010111\n", "", 0},
        Case{"encode_negative_wraps", {"+-1"}, {}, "0 * 23 ==0000000000000000\n", "", 0},
        Case{"decode_usage_example",
             {"000000001101001"},
             {},
             decoded("000000001101001", {5, 4, 7, 5, 5, 3, 4, 5, 5, 4, 4, 5, 6, 7, 4, 5}, 5),
             "",
             0},
        Case{"decode_exact_codeword",
             {"0000000000010111"},
             {},
             decoded("0000000000010111", {4, 0, 4, 3, 4, 3, 5, 5, 6, 4, 5, 5, 3, 5, 5, 5}, 1),
             "",
             0},
        Case{"decode_ignores_after_sixteen",
             {"0000000000010111xyz"},
             {},
             decoded("0000000000010111xyz", {4, 0, 4, 3, 4, 3, 5, 5, 6, 4, 5, 5, 3, 5, 5, 5}, 1),
             "",
             0},
        Case{"decode_tie_lowest_row",
             {"0000000000000011"},
             {},
             decoded("0000000000000011", {2, 2, 4, 3, 6, 3, 3, 3, 6, 4, 5, 7, 5, 3, 3, 5}, 0),
             "",
             0},
        Case{"decode_empty", {""}, {}, decoded("", all(16), 0), "", 0},
        Case{"decode_letters",
             {"xxxxxxxxxxxxxxxx"},
             {},
             decoded("xxxxxxxxxxxxxxxx", all(16), 0),
             "",
             0},
        Case{"decode_space_before_plus", {" +12"}, {}, decoded(" +12", all(16), 0), "", 0},
        Case{"decode_all_ones",
             {"1111111111111111"},
             {},
             decoded("1111111111111111",
                     {16, 12, 12, 13, 12, 11, 13, 13, 12, 10, 11, 9, 13, 11, 13, 11}, 11),
             "",
             0}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
