#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/harness/case_table.h"

namespace {

using harness::Case;
using harness::Files;

const std::string kUsage = "USAGE: keypeel.exe file_name AA BB CC DD EE...\n";
const std::string kOpenError = "-ERR: file open error\a\n";

std::string numbered(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + i / 253) & 0xFF);
    return bytes;
}

// Byte j of the input meets key byte j mod L.
std::string xored(const std::string& input, const std::vector<std::uint8_t>& key) {
    std::string output = input;
    for (std::size_t j = 0; j < output.size(); ++j)
        output[j] ^= static_cast<char>(key[j % key.size()]);
    return output;
}

struct KeyCase {
    std::vector<std::string> args;  // after the input name
    std::vector<std::uint8_t> key;
};

// A key of `length` bytes that repeats no shorter pattern, with its arguments.
KeyCase long_key(std::size_t length) {
    KeyCase k;
    for (std::size_t i = 0; i < length; ++i) {
        auto byte = static_cast<std::uint8_t>((i * 31 + i / 256 + 1) & 0xFF);
        char text[4];
        std::snprintf(text, sizeof text, "%x", byte);
        k.args.push_back(text);
        k.key.push_back(byte);
    }
    return k;
}

std::string key_line(const std::vector<std::uint8_t>& key) {
    std::string line = "build a key:";
    for (std::uint8_t byte : key) {
        char text[3];
        std::snprintf(text, sizeof text, "%02X", byte);
        line += text;
    }
    return line + "\n";
}

// The input passes through whole, with the key line on standard output.
Case peeled(const std::string& name, const std::string& input, const KeyCase& k) {
    std::vector<std::string> args = {"in"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    return Case{name,
                args,
                {{"in", input}},
                key_line(k.key),
                "",
                0,
                Files{{"in", input}, {"decrypt.dat", xored(input, k.key)}}};
}

const std::string kAbaba = "ABABA";
// Chunks are 131072 bytes: neither 3 nor 7 divides them.
const std::string k102400 = numbered(102400);
const std::string kTwoChunks = numbered(2 * 131072 + 1);
const std::string kLarge = numbered(3 * 131072 + 5);

class Keypeel : public testing::TestWithParam<Case> {};

// The most a Windows command line holds, program name included.
constexpr std::size_t kWindowsCommandLine = 32767;

TEST_P(Keypeel, Run) {
    std::size_t length = std::string("keypeel.exe").size();
    for (const std::string& arg : GetParam().args) length += arg.size() + 1;
    if (harness::on_windows() && length > kWindowsCommandLine) {
        GTEST_SKIP() << "a Windows command line holds at most " << kWindowsCommandLine
                     << " characters; this key takes " << length;
    }
    harness::expect_case("keypeel", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Keypeel,
    testing::Values(
        Case{"usage_none", {}, {}, "", kUsage, 0, Files{}},
        Case{"usage_no_key", {"in"}, {{"in", kAbaba}}, "", kUsage, 0, Files{{"in", kAbaba}}},
        Case{"two_byte_key",
             {"in", "41", "42"},
             {{"in", kAbaba}},
             "build a key:4142\n",
             "",
             0,
             Files{{"in", kAbaba}, {"decrypt.dat", std::string(5, '\0')}}},
        peeled("prefix_and_case", kAbaba, {{"0x1f", "1F", " +0X1f"}, {0x1F, 0x1F, 0x1F}}),
        peeled("no_digits_read_as_zero", kAbaba, {{"zz"}, {0x00}}),
        peeled("negative_values_taken", kAbaba, {{"-1", "-80", "-100"}, {0xFF, 0x80, 0x00}}),
        peeled("empty_input", "", {{"41"}, {0x41}}),
        // Byte 102399 meets key byte 0 again.
        peeled("three_byte_key_102400_bytes", k102400, {{"1", "2", "3"}, {0x01, 0x02, 0x03}}),
        peeled("three_byte_key_across_chunks", kTwoChunks, {{"1", "2", "3"}, {0x01, 0x02, 0x03}}),
        peeled("seven_byte_key_across_chunks", kLarge,
               {{"a1", "b2", "c3", "d4", "e5", "f6", "7"},
                {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07}}),
        peeled("key_of_1000_bytes", kLarge, long_key(1000)),
        peeled("key_longer_than_a_chunk", kLarge, long_key(131073)),
        Case{"value_above_a_byte",
             {"in", "41", "100", "123456789"},
             {{"in", kAbaba}},
             "",
             "-ERR: val 100  not a byte\a\n",
             -1,
             Files{{"in", kAbaba}}},
        Case{"value_clamped",
             {"in", "123456789"},
             {{"in", kAbaba}},
             "",
             "-ERR: val 7fffffff  not a byte\a\n",
             -1,
             Files{{"in", kAbaba}}},
        Case{"missing_input", {"nothere", "41"}, {}, "build a key:41\n", kOpenError, -1, Files{}},
        Case{"missing_input_keeps_old_output",
             {"nothere", "41"},
             {{"decrypt.dat", "earlier work"}},
             "build a key:41\n",
             kOpenError,
             -1,
             Files{{"decrypt.dat", "earlier work"}}},
        // A directory opens but cannot be read; Windows' C runtime refuses
        // to open one, so nothing is made there.
        harness::on_windows()
            ? Case{"read_error", {".", "41"}, {}, "build a key:41\n", kOpenError, -1, Files{}}
            : Case{"read_error",
                   {".", "41"},
                   {},
                   "build a key:41\n",
                   "-ERR: file read error\a\n",
                   -1,
                   Files{{"decrypt.dat", ""}}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

class KeypeelShell : public testing::TestWithParam<Case> {};

TEST_P(KeypeelShell, Run) {
    harness::expect_shell_case("keypeel", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeypeelShell,
    testing::Values(Case{"output_cannot_be_created",
                         {"mkdir decrypt.dat && exec \"$0\" in 41"},
                         {{"in", kAbaba}},
                         "build a key:41\n",
                         kOpenError,
                         -1,
                         Files{{"in", kAbaba}}},
                    Case{"full_disk",
                         {"ln -s /dev/full decrypt.dat && exec \"$0\" in 41"},
                         {{"in", kAbaba}},
                         "build a key:41\n",
                         "-ERR: file write error\a\n",
                         -1,
                         Files{{"in", kAbaba}}},
                    // A file size limit makes the write stop part of the way.
                    Case{"short_write",
                         {"trap '' XFSZ; exec prlimit --fsize=5000 \"$0\" in 0"},
                         {{"in", kLarge}},
                         "build a key:00\n",
                         "-ERR: file write error\a\n",
                         -1,
                         Files{{"in", kLarge}, {"decrypt.dat", kLarge.substr(0, 5000)}}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
