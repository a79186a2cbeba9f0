#include <gtest/gtest.h>

#include "tests/harness/case_table.h"

namespace {

using harness::Case;

const char kUsage[] =
    "USAGE:\n"
    "\taddrconv.exe M S F for M:S:F --> LBA\n"
    "\taddrconv.exe LBA   for LBA   --> M:S:F\n";

class Addrconv : public testing::TestWithParam<Case> {};

TEST_P(Addrconv, Run) {
    harness::expect_case("addrconv", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Addrconv,
    testing::Values(
        Case{"msf_start", {"0", "2", "0"}, {}, "00:02:00 --LBA --> 0\n", "", 1},
        Case{"msf_zero", {"0", "0", "0"}, {}, "00:00:00 --LBA --> -150\n", "", 1},
        Case{"msf_minute", {"1", "0", "0"}, {}, "01:00:00 --LBA --> 4350\n", "", 1},
        Case{"msf_unchecked_ranges", {"0", "61", "80"}, {}, "00:61:80 --LBA --> 4505\n", "", 1},
        Case{
            "msf_negative_and_junk", {"-1", "abc", "+5x"}, {}, "-1:00:05 --LBA --> -4645\n", "", 1},
        Case{"msf_wraps", {"4294967296", "2", "0"}, {}, "00:02:00 --LBA --> 0\n", "", 1},
        Case{"lba_zero", {"0"}, {}, "0  ---M:S:F--> 00 02 00\n", "", 2},
        Case{"lba_minute", {"4350"}, {}, "4350  ---M:S:F--> 01 00 00\n", "", 2},
        Case{"lba_last_two_digit", {"449849"}, {}, "449849  ---M:S:F--> 99 59 74\n", "", 2},
        Case{"lba_three_digit_minute", {"449850"}, {}, "449850  ---M:S:F--> 100 00 00\n", "", 2},
        Case{"lba_origin", {"-150"}, {}, "-150  ---M:S:F--> 00 00 00\n", "", 2},
        Case{"lba_negative_frame", {"-151"}, {}, "-151  ---M:S:F--> 00 00 -1\n", "", 2},
        Case{"lba_negative_second", {"-226"}, {}, "-226  ---M:S:F--> 00 -1 -1\n", "", 2},
        Case{"lba_letters", {"abc"}, {}, "0  ---M:S:F--> 00 02 00\n", "", 2},
        Case{"lba_trailing_text", {"12abc"}, {}, "12  ---M:S:F--> 00 02 12\n", "", 2},
        Case{"lba_plus_sign", {"+4350"}, {}, "4350  ---M:S:F--> 01 00 00\n", "", 2},
        Case{"lba_top_wraps",
             {"2147483647"},
             {},
             "2147483647  ---M:S:F--> -477218 -33 -24\n",
             "",
             2},
        Case{"usage_none", {}, {}, "", kUsage, 0}, Case{"usage_two", {"1", "2"}, {}, "", kUsage, 0},
        Case{"usage_four", {"1", "2", "3", "4"}, {}, "", kUsage, 0}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
