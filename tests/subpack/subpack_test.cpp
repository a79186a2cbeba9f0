#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/case_table.h"

namespace {

using harness::Case;
using harness::Files;

constexpr std::size_t kBlock = 96;

// The lines of one block, de-interleaved bit by bit: bit 7 - k of block byte
// 8j + i is bit 7 - i of byte j of channel k.
std::string pack_lines(int counter, const std::string& block) {
    std::string text;
    for (int k = 0; k < 8; ++k) {
        char piece[32];
        std::snprintf(piece, sizeof piece, "PACK%4d(%c):", counter, 'P' + k);
        text += piece;
        for (int j = 0; j < 12; ++j) {
            unsigned byte = 0;
            for (int i = 0; i < 8; ++i) {
                unsigned bit = (static_cast<unsigned char>(block[8 * j + i]) >> (7 - k)) & 1u;
                byte |= bit << (7 - i);
            }
            std::snprintf(piece, sizeof piece, "%02X ", byte);
            text += piece;
        }
        text += "\n";
    }
    return text;
}

// Every complete block of a file.
std::string listed(const std::string& file) {
    std::string text;
    for (std::size_t n = 0; (n + 1) * kBlock <= file.size(); ++n) {
        text += pack_lines(static_cast<int>(n), file.substr(n * kBlock, kBlock));
    }
    return text;
}

std::string block_with(std::size_t at, char byte) {
    std::string block(kBlock, '\0');
    block[at] = byte;
    return block;
}

std::string line(int counter, char channel, const std::string& values) {
    char head[16];
    std::snprintf(head, sizeof head, "PACK%4d(%c):", counter, channel);
    return head + values + "\n";
}

const std::string kZeros = "00 00 00 00 00 00 00 00 00 00 00 00 ";
const std::string kOnes = "FF FF FF FF FF FF FF FF FF FF FF FF ";

std::string lines(int counter, const std::array<std::string, 8>& values) {
    std::string text;
    for (int k = 0; k < 8; ++k) text += line(counter, static_cast<char>('P' + k), values[k]);
    return text;
}

std::string scrambled(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Line ends and the old end-of-file byte in the middle of the data.
const std::string kTextBytes = [] {
    std::string block;
    while (block.size() < kBlock) block += "\r\n\x1A";
    return block + std::string(kBlock, '\x80');
}();
const std::string kScrambled = scrambled(5 * kBlock);
const std::string kTenThousand = std::string(10000 * kBlock, '\0') + std::string(kBlock, '\xFF');

class Subpack : public testing::TestWithParam<Case> {};

TEST_P(Subpack, Run) {
    harness::expect_case("subpack", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Subpack,
    testing::Values(
        Case{"empty_file", {}, {{"sector.sub", ""}}, "", "", 0},
        Case{"all_ones",
             {},
             {{"sector.sub", std::string(kBlock, '\xFF')}},
             lines(0, {kOnes, kOnes, kOnes, kOnes, kOnes, kOnes, kOnes, kOnes}),
             "",
             0},
        Case{"top_bit_is_p",
             {},
             {{"sector.sub", std::string(kBlock, '\x80')}},
             lines(0, {kOnes, kZeros, kZeros, kZeros, kZeros, kZeros, kZeros, kZeros}),
             "",
             0},
        Case{"first_byte_low_bit_is_w_first_bit",
             {},
             {{"sector.sub", block_with(0, '\x01')}},
             lines(0, {kZeros, kZeros, kZeros, kZeros, kZeros, kZeros, kZeros,
                       "80 00 00 00 00 00 00 00 00 00 00 00 "}),
             "",
             0},
        Case{"last_byte_bit_6_is_q_last_bit",
             {},
             {{"sector.sub", block_with(95, '\x40')}},
             lines(0, {kZeros, "00 00 00 00 00 00 00 00 00 00 00 01 ", kZeros, kZeros, kZeros,
                       kZeros, kZeros, kZeros}),
             "",
             0},
        Case{"two_blocks_numbered",
             {"ignored"},
             {{"sector.sub", std::string(2 * kBlock, '\x80')}},
             lines(0, {kOnes, kZeros, kZeros, kZeros, kZeros, kZeros, kZeros, kZeros}) +
                 lines(1, {kOnes, kZeros, kZeros, kZeros, kZeros, kZeros, kZeros, kZeros}),
             "",
             0},
        Case{"partial_block_ignored",
             {},
             {{"sector.sub", std::string(100, '\xFF')}},
             lines(0, {kOnes, kOnes, kOnes, kOnes, kOnes, kOnes, kOnes, kOnes}),
             "",
             0},
        Case{
            "line_end_bytes_are_data", {}, {{"sector.sub", kTextBytes}}, listed(kTextBytes), "", 0},
        Case{"every_bit_in_place", {}, {{"sector.sub", kScrambled}}, listed(kScrambled), "", 0},
        Case{"five_digit_counter", {}, {{"sector.sub", kTenThousand}}, listed(kTenThousand), "", 0},
        Case{"no_file", {}, {}, "", "-ERR: open file sector.sub\a\n", -1, Files{}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

class SubpackShell : public testing::TestWithParam<Case> {};

TEST_P(SubpackShell, Run) {
    harness::expect_shell_case("subpack", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, SubpackShell,
                         testing::Values(
                             // A directory in the file's place opens but cannot be
                             // read; Windows' C runtime refuses to open one.
                             Case{"read_error",
                                  {"mkdir sector.sub && exec \"$0\""},
                                  {},
                                  "",
                                  harness::on_windows() ? "-ERR: open file sector.sub\a\n"
                                                        : "-ERR: read file sector.sub\a\n",
                                  -1},
                             Case{"output_lost",
                                  {"exec \"$0\" >/dev/full"},
                                  {{"sector.sub", std::string(kBlock, '\0')}},
                                  "",
                                  "-ERR: output write error\a\n",
                                  -1}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Q's CRC: CCITT polynomial x^16 + x^12 + x^5 + 1 over the first ten bytes,
// stored inverted, high byte first.
unsigned q_crc(const std::vector<unsigned>& q) {
    unsigned crc = 0;
    for (int i = 0; i < 10; ++i) {
        crc ^= q[i] << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    return crc ^ 0xFFFF;
}

unsigned bcd(int value) {
    return static_cast<unsigned>(value / 10 * 16 + value % 10);
}

// A disc's subchannel made by another tool: block n is the sector n frames
// after 00:02:00 in track 1, index 1.
TEST(SubpackFixture, PositionsOfARealDisc) {
    std::string fixtures = harness::fixtures_dir();
    if (fixtures.empty()) GTEST_SKIP() << "no fixtures folder beside the project";
    harness::RunOptions options;
    options.files["sector.sub"] = harness::read_file(fixtures + "/basic_image.sub");
    harness::Run run = harness::run("subpack", options);
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.err, "");

    std::istringstream text(run.out);
    std::string got;
    int blocks = 0;
    for (int n = 0; std::getline(text, got); ++n) {
        SCOPED_TRACE("line " + std::to_string(n) + ": " + got);
        int block = n / 8;
        char channel = static_cast<char>('P' + n % 8);
        char head[32];
        std::snprintf(head, sizeof head, "PACK%4d(%c):", block, channel);
        ASSERT_EQ(got.substr(0, std::string(head).size()), head);
        std::vector<unsigned> values(12);
        std::istringstream hex(got.substr(std::string(head).size()));
        for (unsigned& v : values) hex >> std::hex >> v;
        if (channel == 'P') {
            EXPECT_EQ(got.substr(got.size() - kOnes.size()), block == 0 ? kOnes : kZeros);
        } else if (channel == 'Q') {
            int relative = block;
            int absolute = block + 150;
            std::vector<unsigned> expected = {0x41,
                                              0x01,
                                              0x01,
                                              bcd(relative / 4500),
                                              bcd(relative / 75 % 60),
                                              bcd(relative % 75),
                                              0x00,
                                              bcd(absolute / 4500),
                                              bcd(absolute / 75 % 60),
                                              bcd(absolute % 75)};
            EXPECT_EQ(std::vector<unsigned>(values.begin(), values.begin() + 10), expected);
            EXPECT_EQ(values[10] << 8 | values[11], q_crc(values));
        } else {
            EXPECT_EQ(got.substr(got.size() - kZeros.size()), kZeros);
        }
        if (n % 8 == 7) ++blocks;
    }
    EXPECT_EQ(blocks, 316);
}

}  // namespace
