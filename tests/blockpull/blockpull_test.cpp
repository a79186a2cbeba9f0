// blockpull on the test double (the calls it makes, its ranges and failures)
// and on the host (a regular file of raw sectors standing in for a drive).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/double/fake_platform.h"
#include "tests/harness/case_table.h"
#include "tests/harness/in_process.h"
#include "tests/harness/platform_calls.h"
#include "tools/blockpull/blockpull.h"
#include "tools/blockpull/sector_file.h"

namespace {

using platform::FakePlatform;

constexpr char kDrive[] = "\\\\.\\G:";
constexpr std::uint32_t kSector = 2352;
constexpr char kBanner[] = "cooked sector reader for NT\n";

// Sector n of a scripted disc: every byte is n's low byte.
std::string sector_bytes(std::int64_t n) {
    return std::string(kSector, static_cast<char>(n & 0xFF));
}

// A drive whose reads give whole sectors by position, up to `sectors`.
platform::FakeDevice& add_disc(FakePlatform& fake, std::int64_t sectors) {
    platform::FakeDevice& drive = fake.add_device(kDrive);
    drive.on_read = [sectors](std::int64_t position, std::uint32_t length) {
        std::int64_t n = position / kSector;
        platform::ReadReply reply;
        if (n < sectors) reply.bytes = sector_bytes(n).substr(0, length);
        return reply;
    };
    return drive;
}

harness::InProcessRun run(FakePlatform& fake, std::vector<std::string> args) {
    return harness::run_on(fake, "blockpull", blockpull::blockpull_main, std::move(args));
}

std::string progress(int n, int to) {
    char line[64];
    std::snprintf(line, sizeof line, "sector [%04d.%04d] read\r", n, to);
    return line;
}

TEST(Blockpull, ReadsTheRangeIntoOneFilePerSector) {
    FakePlatform fake;
    add_disc(fake, 100);
    harness::InProcessRun result = run(fake, {kDrive, "cut", "7", "9"});

    EXPECT_EQ(result.err, kBanner);
    EXPECT_EQ(result.out, "read sector from 0007 to 0009 in cut file\n" + progress(7, 9) +
                              progress(8, 9) + progress(9, 9));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.files, (harness::Files{{"cut[0007].dat", sector_bytes(7)},
                                            {"cut[0008].dat", sector_bytes(8)},
                                            {"cut[0009].dat", sector_bytes(9)}}));

    harness::expect_single_open(fake, kDrive, platform::kGenericRead, platform::kShareRead,
                                platform::kNoFlags);
    // One seek before the first read; the reads follow on from there.
    std::vector<platform::Call> seeks = fake.calls_of(platform::Op::seek);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].position, 7 * kSector);
    std::vector<platform::Call> reads = fake.calls_of(platform::Op::read);
    ASSERT_EQ(reads.size(), 3u);
    for (const platform::Call& read : reads) EXPECT_EQ(read.length, kSector);
    EXPECT_EQ(fake.ops(), (std::vector<platform::Op>{platform::Op::open, platform::Op::seek,
                                                     platform::Op::read, platform::Op::read,
                                                     platform::Op::read, platform::Op::close}));
}

TEST(Blockpull, DefaultsReadSectorsZeroTo1638) {
    FakePlatform fake;
    add_disc(fake, 2000);
    harness::InProcessRun result = run(fake, {kDrive});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1),
              "read sector from 0000 to 1638 in sector file\n");
    ASSERT_EQ(result.files.size(), 1639u);
    EXPECT_EQ(result.files["sector[0000].dat"], sector_bytes(0));
    EXPECT_EQ(result.files["sector[1638].dat"], sector_bytes(1638));
    EXPECT_EQ(fake.calls_of(platform::Op::read).size(), 1639u);
}

// Ranges and what they read, each on a disc of two million sectors.
struct RangeRow {
    std::string name;
    std::vector<std::string> args;  // after the drive
    std::string range_line;
    std::int64_t seek;       // where the one seek goes
    std::vector<int> files;  // sectors saved, with the default prefix
};

void PrintTo(const RangeRow& row, std::ostream* os) {
    *os << row.name;
}

class BlockpullRange : public testing::TestWithParam<RangeRow> {};

TEST_P(BlockpullRange, ReadsWhatTheRangeSays) {
    const RangeRow& row = GetParam();
    FakePlatform fake;
    add_disc(fake, 2000000);
    std::vector<std::string> args{kDrive};
    args.insert(args.end(), row.args.begin(), row.args.end());
    harness::InProcessRun result = run(fake, args);

    EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), row.range_line);
    EXPECT_EQ(result.status, 0);
    harness::Files expected;
    for (int n : row.files) {
        char name[blockpull::kNameSize];
        ASSERT_TRUE(blockpull::sector_file_name(name, "sector", n));
        expected[name] = sector_bytes(n);
    }
    EXPECT_EQ(result.files, expected);
    std::vector<platform::Call> seeks = fake.calls_of(platform::Op::seek);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].position, row.seek);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BlockpullRange,
    testing::Values(RangeRow{"to_below_from_reads_from",
                             {"sector", "10", "5"},
                             "read sector from 0010 to 0010 in sector file\n",
                             10 * kSector,
                             {10}},
                    RangeRow{"to_equal_to_from",
                             {"sector", "3", "3"},
                             "read sector from 0003 to 0003 in sector file\n",
                             3 * kSector,
                             {3}},
                    RangeRow{"from_beyond_the_default_end_reads_nothing",
                             {"sector", "2000"},
                             "read sector from 2000 to 1638 in sector file\n",
                             2000 * kSector,
                             {}},
                    RangeRow{"junk_reads_as_zero",
                             {"sector", "abc", "1x"},
                             "read sector from 0000 to 0001 in sector file\n",
                             0,
                             {0, 1}},
                    // Beyond 913045 the position no longer fits 31 bits; it is still
                    // FROM's own sector that is asked for.
                    RangeRow{"position_beyond_two_gigabytes",
                             {"sector", "1000000", "999999"},
                             "read sector from 1000000 to 1000000 in sector file\n",
                             std::int64_t{1000000} * kSector,
                             {1000000}}),
    [](const testing::TestParamInfo<RangeRow>& info) { return info.param.name; });

TEST(Blockpull, ShortReadWritesWhatCameAndTheEndGivesReadErrors) {
    FakePlatform fake;
    platform::FakeDevice& drive = fake.add_device(kDrive);
    drive.content = sector_bytes(0) + "tail";
    harness::InProcessRun result = run(fake, {kDrive, "s", "0", "3"});
    EXPECT_EQ(result.out, "read sector from 0000 to 0003 in s file\n" + progress(0, 3) +
                              progress(1, 3) + "sector 0002 read error\nsector 0003 read error\n");
    EXPECT_EQ(result.files,
              (harness::Files{{"s[0000].dat", sector_bytes(0)}, {"s[0001].dat", "tail"}}));
    EXPECT_EQ(result.status, -1);
}

TEST(Blockpull, FailedReadIsReportedAndTheNextReadFollowsOn) {
    FakePlatform fake;
    platform::FakeDevice& drive = add_disc(fake, 20);
    int reads = 0;
    drive.on_read = [&reads](std::int64_t position, std::uint32_t length) {
        platform::ReadReply reply;
        reply.ok = ++reads != 2;  // the read for sector 5 fails and moves nothing
        if (reply.ok) reply.bytes = sector_bytes(position / kSector).substr(0, length);
        return reply;
    };
    harness::InProcessRun result = run(fake, {kDrive, "s", "4", "6"});
    EXPECT_EQ(result.out, "read sector from 0004 to 0006 in s file\n" + progress(4, 6) +
                              "sector 0005 read error\n" + progress(6, 6));
    // The device was not moved on past the failed sector: the read numbered 6
    // gets the sector at 5's position, as the drive's position stood.
    EXPECT_EQ(result.files,
              (harness::Files{{"s[0004].dat", sector_bytes(4)}, {"s[0006].dat", sector_bytes(5)}}));
    EXPECT_EQ(fake.calls_of(platform::Op::seek).size(), 1u);
    EXPECT_EQ(result.status, -1);
}

TEST(Blockpull, NegativeFromIsASeekError) {
    FakePlatform fake;
    add_disc(fake, 20);
    harness::InProcessRun result = run(fake, {kDrive, "s", "-5", "2"});
    EXPECT_EQ(result.out, "read sector from -005 to 0002 in s file\n-ERR: seek error\n");
    EXPECT_EQ(result.status, -1);
    EXPECT_TRUE(fake.calls_of(platform::Op::read).empty());
    EXPECT_TRUE(result.files.empty());
}

TEST(Blockpull, FileThatCannotBeCreatedIsAWriteErrorAndTheRunGoesOn) {
    FakePlatform fake;
    add_disc(fake, 20);
    harness::InProcessRun result = run(fake, {kDrive, "missing-dir/s", "1", "2"});
    EXPECT_EQ(result.out,
              "read sector from 0001 to 0002 in missing-dir/s file\n"
              "sector 0001 write error\nsector 0002 write error\n");
    EXPECT_EQ(fake.calls_of(platform::Op::read).size(), 2u);
    EXPECT_EQ(result.status, -1);
}

TEST(Blockpull, PrefixTooLongForANameIsAWriteError) {
    FakePlatform fake;
    add_disc(fake, 20);
    std::string prefix(blockpull::kNameSize, 'p');
    harness::InProcessRun result = run(fake, {kDrive, prefix, "0", "0"});
    EXPECT_EQ(result.out,
              "read sector from 0000 to 0000 in " + prefix + " file\nsector 0000 write error\n");
    EXPECT_TRUE(result.files.empty());
    EXPECT_EQ(result.status, -1);
}

TEST(Blockpull, UsageAndOpenFailure) {
    FakePlatform fake;
    harness::InProcessRun usage = run(fake, {});
    EXPECT_EQ(usage.out,
              "USAGE: blockpull.exe PhysCD [filename] [from] [to]\n"
              "\tPhysCD   - physical name of CD (\"\\\\.\\G:\")\n"
              "\tfilename - file name to store follow sector\n"
              "\tfrom     - start sector\n"
              "\tto       - end sector\n");
    EXPECT_EQ(usage.err, "");
    EXPECT_EQ(usage.status, 0);
    EXPECT_TRUE(fake.calls().empty());

    harness::InProcessRun absent = run(fake, {"\\\\.\\Q:", "s", "1", "2"});
    EXPECT_EQ(absent.err, kBanner);
    EXPECT_EQ(absent.out, "-ERR: error CreateFile(\\\\.\\Q:,....)\n");
    EXPECT_EQ(absent.status, -1);
}

TEST(BlockpullNames, FourColumnsSignAndWiderNumbers) {
    struct Row {
        const char* prefix;
        std::int32_t sector;
        const char* name;
    } rows[] = {
        {"sector", 0, "sector[0000].dat"},
        {"sector", 1638, "sector[1638].dat"},
        {"sector", -5, "sector[-005].dat"},
        {"sector", 10000, "sector[10000].dat"},
        {"d/x", -2147483647 - 1, "d/x[-2147483648].dat"},
    };
    for (const Row& row : rows) {
        char name[blockpull::kNameSize];
        ASSERT_TRUE(blockpull::sector_file_name(name, row.prefix, row.sector)) << row.name;
        EXPECT_STREQ(name, row.name);
    }
    // The longest name that fits, and one byte more.
    char name[blockpull::kNameSize];
    std::string fits(blockpull::kNameSize - 1 - std::string("[0000].dat").size(), 'p');
    EXPECT_TRUE(blockpull::sector_file_name(name, fits.c_str(), 0));
    EXPECT_FALSE(blockpull::sector_file_name(name, (fits + "p").c_str(), 0));
}

// On the host: a regular file of raw sectors read as a drive would be.
TEST(BlockpullHost, RegularFileOfRawSectors) {
    std::string image;
    for (int n = 0; n < 4; ++n) image += sector_bytes(n + 0x41);
    image += "end";
    harness::Case c{"raw_file",
                    {"disc.raw", "s", "2", "5"},
                    {{"disc.raw", image}},
                    "read sector from 0002 to 0005 in s file\n" + progress(2, 5) + progress(3, 5) +
                        progress(4, 5) + "sector 0005 read error\n",
                    kBanner,
                    -1};
    c.files_after = harness::Files{{"disc.raw", image},
                                   {"s[0002].dat", sector_bytes(0x43)},
                                   {"s[0003].dat", sector_bytes(0x44)},
                                   {"s[0004].dat", "end"}};
    harness::expect_case("blockpull", c);
}

TEST(BlockpullHost, OpenFailures) {
    harness::expect_case("blockpull", {"absent",
                                       {"no-such-drive"},
                                       {},
                                       "-ERR: error CreateFile(no-such-drive,....)\n",
                                       kBanner,
                                       -1});
    harness::expect_case("blockpull",
                         {"directory", {"."}, {}, "-ERR: error CreateFile(.,....)\n", kBanner, -1});
}

}  // namespace
