// Hostile use of the programs, as fixed cases: each row is a /bin/sh script
// that sets the scene and runs the program as "$0". Each ends with one clear
// error and the status the program gives for it, keeps the data it should
// keep, and never hangs (the harness's timeout ends a run that would).
//
// Output files are opened with the C library's ordinary create-or-truncate:
// a symlink named like an output is followed, as dd and cp follow one, and
// the rows that use one say so. What a program refuses is writing over its
// own input, whatever name reaches it (the same name, a hard link, a link).
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/case_table.h"

namespace {

using harness::Case;
using harness::Files;

struct Row {
    std::string program;
    Case c;
};

std::ostream& operator<<(std::ostream& os, const Row& row) {
    return os << row.c.name;
}

class Hostile : public testing::TestWithParam<Row> {};

TEST_P(Hostile, Run) {
    harness::expect_shell_case(GetParam().program, GetParam().c);
}

const std::string kSlicerBanner = "slicer v 0.0 by Tarnwick\n";
const std::string kBlockpullBanner = "cooked sector reader for NT\n";
const std::string kWriteError = "-ERR: output write error\a\n";

// An input worth keeping.
const std::string kKept = "keep me: these bytes are the only copy\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, Hostile,
    testing::Values(
        // The output named as the input: refused before the file is touched.
        Row{"keypeel", Case{"keypeel_input_is_its_output",
                            {"\"$0\" decrypt.dat ff"},
                            {{"decrypt.dat", kKept}},
                            "build a key:FF\n",
                            "-ERR: decrypt.dat is the input file\a\n",
                            255,
                            Files{{"decrypt.dat", kKept}}}},
        Row{"keypeel", Case{"keypeel_input_hard_linked_to_its_output",
                            {"ln in decrypt.dat && \"$0\" in 41 42"},
                            {{"in", kKept}},
                            "build a key:4142\n",
                            "-ERR: decrypt.dat is the input file\a\n",
                            255,
                            Files{{"in", kKept}, {"decrypt.dat", kKept}}}},
        Row{"slicer", Case{"slicer_output_is_input",
                           {"\"$0\" f f 0 100"},
                           {{"f", kKept}},
                           "",
                           kSlicerBanner + "-ERR: f is the input file\a\n",
                           255,
                           Files{{"f", kKept}}}},
        Row{"slicer", Case{"slicer_output_is_input_by_another_path",
                           {"mkdir d && mv f d/f && \"$0\" d/f ./d/../d/f 0 5"},
                           {{"f", kKept}},
                           "",
                           kSlicerBanner + "-ERR: ./d/../d/f is the input file\a\n",
                           255,
                           Files{}}},
        Row{"blockpull", Case{"blockpull_sector_file_is_the_device",
                              {"\"$0\" 's[0000].dat' s 0 1"},
                              {{"s[0000].dat", kKept}},
                              "read sector from 0000 to 0001 in s file\n"
                              "-ERR: s[0000].dat is the input file\n",
                              kBlockpullBanner,
                              255,
                              Files{{"s[0000].dat", kKept}}}},
        Row{"rawgrab", Case{"rawgrab_image_is_its_own_output",
                            {"\"$0\" ./sector.dat"},
                            {{"sector.dat", kKept}},
                            "-ERR: sector.dat is the input file\a\n",
                            "",
                            255,
                            Files{{"sector.dat", kKept}}}},
        Row{"rawgrab", Case{"rawgrab_image_is_its_subchannel_output",
                            {"\"$0\" sector.sub"},
                            {{"sector.sub", kKept}},
                            "-ERR: sector.sub is the input file\a\n",
                            "",
                            255,
                            Files{{"sector.sub", kKept}}}},
        // A folder where the input file is expected: a read error, no output.
        Row{"eccprobe", Case{"eccprobe_source_is_a_folder",
                             {"mkdir sector_src.dat && \"$0\""},
                             {},
                             "",
                             "-ERR: read scr file\a\n",
                             255,
                             Files{}}},
        // Standard output on a full disk.
        Row{"addrconv", Case{"addrconv_lba_to_full_disk",
                             {"\"$0\" 100 >/dev/full"},
                             {},
                             "",
                             kWriteError,
                             255,
                             Files{}}},
        Row{"addrconv", Case{"addrconv_msf_to_full_disk",
                             {"\"$0\" 0 2 0 >/dev/full"},
                             {},
                             "",
                             kWriteError,
                             255,
                             Files{}}},
        Row{"codemul", Case{"codemul_encode_to_full_disk",
                            {"\"$0\" +12 >/dev/full"},
                            {},
                            "",
                            kWriteError,
                            255,
                            Files{}}},
        Row{"codemul", Case{"codemul_decode_to_full_disk",
                            {"\"$0\" 000000001101001 >/dev/full"},
                            {},
                            "",
                            kWriteError,
                            255,
                            Files{}}},
        Row{"hexlist", Case{"hexlist_to_full_disk",
                            {"\"$0\" f >/dev/full"},
                            {{"f", "ABC"}},
                            "",
                            kWriteError,
                            255,
                            Files{{"f", "ABC"}}}},
        // A folder where the output file is expected.
        Row{"keypeel", Case{"keypeel_output_is_a_folder",
                            {"mkdir decrypt.dat && \"$0\" in ff"},
                            {{"in", kKept}},
                            "build a key:FF\n",
                            "-ERR: file open error\a\n",
                            255,
                            Files{{"in", kKept}}}},
        Row{"slicer", Case{"slicer_output_is_a_folder",
                           {"mkdir out && \"$0\" in out 0 5"},
                           {{"in", kKept}},
                           "",
                           kSlicerBanner + "-ERR open out file\a\n",
                           255,
                           Files{{"in", kKept}}}},
        // A FIFO as the input: read to its end like a file.
        Row{"hexlist", Case{"hexlist_input_is_a_fifo",
                            {"mkfifo p && (printf ABC >p &) && \"$0\" p"},
                            {},
                            "00000000:  41 42 43",
                            "",
                            0,
                            Files{}}},
        Row{"slicer", Case{"slicer_input_is_a_fifo_that_cannot_seek",
                           {"mkfifo p && (printf ABCDEF >p &) && \"$0\" p out 2 4"},
                           {},
                           "p -> out at 2 to 4 (2 total)\n",
                           kSlicerBanner + "-ERR: fseek error\a\n",
                           255,
                           Files{{"out", ""}}}},
        // A symlink named like the output is followed, as dd and cp do: the
        // file it names is the one written (the user named it by the link).
        Row{"keypeel", Case{"keypeel_output_link_is_followed",
                            {"ln -s target decrypt.dat && \"$0\" in 20"},
                            {{"in", "ABC"}, {"target", "old"}},
                            "build a key:20\n",
                            "",
                            0,
                            Files{{"in", "ABC"}, {"target", "abc"}, {"decrypt.dat", "abc"}}}},
        // A link named like the output that points at the input: refused.
        Row{"keypeel", Case{"keypeel_output_link_to_the_input",
                            {"ln -s in decrypt.dat && \"$0\" in 20"},
                            {{"in", kKept}},
                            "build a key:20\n",
                            "-ERR: decrypt.dat is the input file\a\n",
                            255,
                            Files{{"in", kKept}, {"decrypt.dat", kKept}}}},
        // Images of no sector and of a sector short by one byte, and a 4 GiB
        // sparse one, read by blockpull as the files they are.
        Row{"blockpull", Case{"blockpull_empty_image",
                              {": >empty && \"$0\" empty s 0 0"},
                              {},
                              "read sector from 0000 to 0000 in s file\nsector 0000 read error\n",
                              kBlockpullBanner,
                              255,
                              Files{{"empty", ""}}}},
        Row{"blockpull",
            Case{"blockpull_image_of_2351_bytes",
                 {"\"$0\" odd s 0 1"},
                 {{"odd", std::string(2351, 'x')}},
                 "read sector from 0000 to 0001 in s file\nsector [0000.0001] read\r"
                 "sector 0001 read error\n",
                 kBlockpullBanner,
                 255,
                 Files{{"odd", std::string(2351, 'x')}, {"s[0000].dat", std::string(2351, 'x')}}}},
        Row{"blockpull",
            Case{"blockpull_4_gib_sparse_image",
                 {"truncate -s 4G big && \"$0\" big s 1826090 1826090 && rm big"},
                 {},
                 "read sector from 1826090 to 1826090 in s file\nsector [1826090.1826090] read\r",
                 kBlockpullBanner,
                 0,
                 Files{{"s[1826090].dat", std::string(2352, '\0')}}}},
        // An argument of 100,000 bytes: a name no file system takes.
        Row{"slicer", Case{"slicer_argument_of_100000_bytes",
                           {"\"$0\" \"$(head -c 100000 /dev/zero | tr '\\0' a)\" out 0 1"},
                           {},
                           "",
                           kSlicerBanner + "-ERR open " + std::string(100000, 'a') + " file\a\n",
                           255,
                           Files{}}}),
    [](const testing::TestParamInfo<Row>& info) { return info.param.c.name; });

// Permission rows (a read-only folder for the output) are left out: the
// tests run as root, which every permission check lets through.

}  // namespace
