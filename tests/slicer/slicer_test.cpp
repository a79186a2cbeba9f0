#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/harness/case_table.h"

namespace {

using harness::Case;
using harness::Files;

const std::string kBanner = "slicer v 0.0 by Tarnwick\n";
const std::string kUsage =
    kBanner +
    "USAGE:\n\tslicer.exe file_in file_out start_offset end_offset\n\n"
    "for example:\n\t slicer.ex \"Z:\\mp3\\Peple Are People.mp3\" C:\\my.mp3 1246 7923456\n";
const std::string kDone = "\r.OK\t\t\t \n";
const std::string kReadError = "\n-ERR:fread error\a\n";
const std::string kWriteError = "\n-ERR:fwrite error\a\n";

// Bytes that differ from their neighbours, so a shifted copy shows.
std::string numbered(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

const std::string kSmall = numbered(100);
const std::string kLarge = numbered(100010);
// Several of the pieces (1 MiB) that the system copies at a time.
const std::string kHuge = numbered(3000000);

std::string summary(const std::string& in, const std::string& out, const std::string& range) {
    return in + " -> " + out + " at " + range + "\n";
}

std::string progress(const std::string& value) {
    return "\r" + value + "% left to processed";
}

std::string progress_line(std::int32_t remaining, std::int32_t total) {
    char value[16];
    std::snprintf(value, sizeof value, "%3.1f",
                  static_cast<double>(remaining) / static_cast<double>(total) * 100.0);
    return progress(value);
}

// Every progress line of a copy of `total` bytes, as printf writes them.
std::string all_progress(std::int32_t total) {
    std::string lines;
    for (std::int32_t remaining = total - 26214; remaining > 0; remaining -= 26214) {
        lines += progress_line(remaining, total);
    }
    return lines;
}

// The progress lines of a copy of `total` bytes through a buffer of 26214
// when the input has only `available` of them: a line after every read that
// leaves something to copy, the last (short) read at the input's end included.
std::string progress_until_the_input_ends(std::int32_t total, std::int32_t available) {
    std::string lines;
    std::int32_t moved = 0;
    while (moved < available) {
        std::int32_t got = std::min({26214, total - moved, available - moved});
        moved += got;
        if (total - moved > 0) lines += progress_line(total - moved, total);
    }
    return lines;
}

// The first `count` progress lines of a copy of `total` bytes.
std::string first_progress(std::int32_t total, int count) {
    std::string lines;
    for (int k = 1; k <= count; ++k) lines += progress_line(total - k * 26214, total);
    return lines;
}

class Slicer : public testing::TestWithParam<Case> {};

TEST_P(Slicer, Run) {
    harness::expect_case("slicer", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Slicer,
    testing::Values(Case{"usage_none", {}, {}, "", kUsage, 0, Files{}},
                    Case{"usage_three",
                         {"in", "out", "0"},
                         {{"in", kSmall}},
                         "",
                         kUsage,
                         0,
                         Files{{"in", kSmall}}},
                    Case{"copy_small",
                         {"in", "out", "10", "20"},
                         {{"in", kSmall}},
                         summary("in", "out", "10 to 20 (10 total)"),
                         kBanner + kDone,
                         0,
                         Files{{"in", kSmall}, {"out", kSmall.substr(10, 10)}}},
                    Case{"copy_to_the_end",
                         {"in", "out", "90", "100", "extra", "args"},
                         {{"in", kSmall}},
                         summary("in", "out", "90 to 100 (10 total)"),
                         kBanner + kDone,
                         0,
                         Files{{"in", kSmall}, {"out", kSmall.substr(90)}}},
                    Case{"one_full_chunk_no_progress",
                         {"in", "out", "1", "26215"},
                         {{"in", kLarge}},
                         summary("in", "out", "1 to 26215 (26214 total)"),
                         kBanner + kDone,
                         0,
                         Files{{"in", kLarge}, {"out", kLarge.substr(1, 26214)}}},
                    Case{"one_byte_over_a_chunk",
                         {"in", "out", "0", "26215"},
                         {{"in", kLarge}},
                         summary("in", "out", "0 to 26215 (26215 total)"),
                         kBanner + progress("0.0") + kDone,
                         0,
                         Files{{"in", kLarge}, {"out", kLarge.substr(0, 26215)}}},
                    Case{"four_chunks",
                         {"in", "out", "5", "100005"},
                         {{"in", kLarge}},
                         summary("in", "out", "5 to 100005 (100000 total)"),
                         kBanner + progress("73.8") + progress("47.6") + progress("21.4") + kDone,
                         0,
                         Files{{"in", kLarge}, {"out", kLarge.substr(5, 100000)}}},
                    Case{"offsets_trailing_text",
                         {"in", "out", "10abc", " +20xyz"},
                         {{"in", kSmall}},
                         summary("in", "out", "10 to 20 (10 total)"),
                         kBanner + kDone,
                         0,
                         Files{{"in", kSmall}, {"out", kSmall.substr(10, 10)}}},
                    Case{"offset_without_digits",
                         {"in", "out", "abc", "5"},
                         {{"in", kSmall}},
                         summary("in", "out", "0 to 5 (5 total)"),
                         kBanner + kDone,
                         0,
                         Files{{"in", kSmall}, {"out", kSmall.substr(0, 5)}}},
                    Case{"missing_input_touches_no_output",
                         {"nothere", "out", "0", "10"},
                         {},
                         "",
                         kBanner + "-ERR open nothere file\a\n",
                         -1,
                         Files{}},
                    Case{"output_cannot_be_created",
                         {"in", "nodir/out", "0", "10"},
                         {{"in", kSmall}},
                         "",
                         kBanner + "-ERR open nodir/out file\a\n",
                         -1,
                         Files{{"in", kSmall}}},
                    Case{"empty_range",
                         {"in", "out", "5", "5"},
                         {{"in", kSmall}},
                         summary("in", "out", "5 to 5 (0 total)"),
                         kBanner + kDone,
                         0,
                         Files{{"in", kSmall}, {"out", ""}}},
                    Case{"empty_range_past_the_end",
                         {"in", "out", "500", "500"},
                         {{"in", kSmall}},
                         summary("in", "out", "500 to 500 (0 total)"),
                         kBanner + kDone,
                         0,
                         Files{{"in", kSmall}, {"out", ""}}},
                    Case{"end_below_start",
                         {"in", "out", "20", "10"},
                         {{"in", kSmall}},
                         summary("in", "out", "20 to 10 (-10 total)"),
                         kBanner + "-ERR: invalid range\a\n",
                         -1,
                         Files{{"in", kSmall}, {"out", ""}}},
                    Case{"end_clamped_below_start",
                         {"in", "out", "0", "-99999999999"},
                         {{"in", kSmall}},
                         summary("in", "out", "0 to -2147483648 (-2147483648 total)"),
                         kBanner + "-ERR: invalid range\a\n",
                         -1,
                         Files{{"in", kSmall}, {"out", ""}}},
                    Case{"end_below_start_total_wraps",
                         {"in", "out", "2147483647", "-2"},
                         {{"in", kSmall}},
                         summary("in", "out", "2147483647 to -2 (2147483647 total)"),
                         kBanner + "-ERR: invalid range\a\n",
                         -1,
                         Files{{"in", kSmall}, {"out", ""}}},
                    Case{"negative_start_fails_seek",
                         {"in", "out", "-5", "10"},
                         {{"in", kSmall}},
                         summary("in", "out", "-5 to 10 (15 total)"),
                         kBanner + "-ERR: fseek error\a\n",
                         -1,
                         Files{{"in", kSmall}, {"out", ""}}},
                    Case{"start_past_the_end",
                         {"in", "out", "200", "300"},
                         {{"in", kSmall}},
                         summary("in", "out", "200 to 300 (100 total)"),
                         kBanner + kReadError,
                         -1,
                         Files{{"in", kSmall}, {"out", ""}}},
                    Case{"input_ends_inside_the_range",
                         {"in", "out", "50", "200"},
                         {{"in", kSmall}},
                         summary("in", "out", "50 to 200 (150 total)"),
                         kBanner + progress("66.7") + kReadError,
                         -1,
                         Files{{"in", kSmall}, {"out", kSmall.substr(50)}}},
                    Case{"full_disk_small_range",
                         {"in", "/dev/full", "0", "10"},
                         {{"in", kSmall}},
                         summary("in", "/dev/full", "0 to 10 (10 total)"),
                         kBanner + kWriteError,
                         -1,
                         Files{{"in", kSmall}}},
                    // The system copies between the two files in pieces of
                    // 1 MiB; the progress lines still follow the chunks.
                    Case{"many_pieces_to_a_file",
                         {"in", "out", "1000", "3000000"},
                         {{"in", kHuge}},
                         summary("in", "out", "1000 to 3000000 (2999000 total)"),
                         kBanner + all_progress(2999000) + kDone,
                         0,
                         Files{{"in", kHuge}, {"out", kHuge.substr(1000)}}},
                    Case{"input_ends_after_many_pieces",
                         {"in", "out", "1000", "3500000"},
                         {{"in", kHuge}},
                         summary("in", "out", "1000 to 3500000 (3499000 total)"),
                         kBanner + progress_until_the_input_ends(3499000, 2999000) + kReadError,
                         -1,
                         Files{{"in", kHuge}, {"out", kHuge.substr(1000)}}},
                    // A device is no file the system copies from: the bytes
                    // go through the buffer, with the same lines.
                    Case{"input_a_device",
                         {"/dev/zero", "out", "0", "100000"},
                         {},
                         summary("/dev/zero", "out", "0 to 100000 (100000 total)"),
                         kBanner + progress("73.8") + progress("47.6") + progress("21.4") + kDone,
                         0,
                         Files{{"out", std::string(100000, '\0')}}},
                    Case{"full_disk_first_chunk",
                         {"in", "/dev/full", "0", "100000"},
                         {{"in", kLarge}},
                         summary("in", "/dev/full", "0 to 100000 (100000 total)"),
                         kBanner + kWriteError,
                         -1,
                         Files{{"in", kLarge}}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

class SlicerShell : public testing::TestWithParam<Case> {};

TEST_P(SlicerShell, Run) {
    harness::expect_shell_case("slicer", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SlicerShell,
    testing::Values(
        // Over 1000 chunks: many lines repeat the one before them.
        Case{"every_progress_line",
             {"truncate -s 31500000 in && exec \"$0\" in /dev/null 1000 31457000"},
             {},
             summary("in", "/dev/null", "1000 to 31457000 (31456000 total)"),
             kBanner + all_progress(31456000) + kDone,
             0},
        // A file size limit stops the write part of the way: the bytes that
        // got there stay, and the run does not pass for complete.
        Case{"short_write",
             {"trap '' XFSZ; exec prlimit --fsize=5000 \"$0\" in out 0 26214"},
             {{"in", kLarge}},
             summary("in", "out", "0 to 26214 (26214 total)"),
             kBanner + kWriteError,
             -1,
             Files{{"in", kLarge}, {"out", kLarge.substr(0, 5000)}}},
        // The limit stops the system's copy inside the 96th chunk; the rest of
        // that chunk goes to the buffer, whose write fails there.
        Case{"short_write_after_many_pieces",
             {"trap '' XFSZ; exec prlimit --fsize=2500000 \"$0\" in out 0 3000000"},
             {{"in", kHuge}},
             summary("in", "out", "0 to 3000000 (3000000 total)"),
             kBanner + first_progress(3000000, 95) + kWriteError,
             -1,
             Files{{"in", kHuge}, {"out", kHuge.substr(0, 2500000)}}},
        // A pipe is no file the system copies to: the bytes go through the
        // buffer, with the same lines.
        Case{"output_a_pipe",
             {"mkfifo fifo && { cat fifo >out & } && \"$0\" in fifo 5 100005; s=$?; wait; exit $s"},
             {{"in", kLarge}},
             summary("in", "fifo", "5 to 100005 (100000 total)"),
             kBanner + progress("73.8") + progress("47.6") + progress("21.4") + kDone,
             0,
             Files{{"in", kLarge}, {"out", kLarge.substr(5, 100000)}}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
