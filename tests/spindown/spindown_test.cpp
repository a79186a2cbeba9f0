// spindown on the test double (argument checks in their order, the port
// writes and the pause between them) and on the host only without the
// privilege of port access, so that no real port is ever written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/double/fake_platform.h"
#include "tests/harness/case_table.h"
#include "tests/harness/in_process.h"
#include "tools/spindown/spindown.h"

namespace {

using platform::FakePlatform;

constexpr char kPortAccess[] = "\\\\.\\giveio";
constexpr char kUsage[] =
    "USAGE: SPINDOWN.EXE {P,S}{M,S}\n"
    "P - Primary controller\n"
    "S - Secondary controller\n"
    "M - Master device\n"
    "S - Slayer device\n\n"
    "for example: SPINDOWN.EXE SM  - turn off secondary master\n";

harness::InProcessRun run(FakePlatform& fake, std::vector<std::string> args) {
    return harness::run_on(fake, "spindown", spindown::spindown_main, std::move(args));
}

struct ArgumentRow {
    std::string name;
    std::vector<std::string> args;
    std::string err;
};

void PrintTo(const ArgumentRow& row, std::ostream* os) {
    *os << row.name;
}

class SpindownRefusedArgument : public testing::TestWithParam<ArgumentRow> {};

// Every refusal comes before the port access device is opened.
TEST_P(SpindownRefusedArgument, TouchesNothing) {
    const ArgumentRow& row = GetParam();
    FakePlatform fake;
    fake.add_device(kPortAccess);
    harness::InProcessRun result = run(fake, row.args);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.status, -1);
    EXPECT_TRUE(fake.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpindownRefusedArgument,
    testing::Values(ArgumentRow{"no_argument", {}, kUsage},
                    ArgumentRow{"one_valid_letter", {"P"}, "-ERR: incorrect arg\n"},
                    ArgumentRow{"one_invalid_letter", {"x"}, "-ERR: incorrect arg\n"},
                    ArgumentRow{"empty", {""}, "-ERR: incorrect arg\n"},
                    ArgumentRow{"lower_case_controller", {"pm"}, "-ERR: p\n"},
                    ArgumentRow{"bad_controller_before_bad_device", {"XY"}, "-ERR: X\n"},
                    ArgumentRow{"bad_device", {"PX"}, "-ERR: X\n"},
                    ArgumentRow{"lower_case_device", {"Sm"}, "-ERR: m\n"}),
    [](const testing::TestParamInfo<ArgumentRow>& info) { return info.param.name; });

struct WriteRow {
    std::string name;
    std::string arg;
    std::uint16_t device_head_port;
    std::uint8_t select;
};

void PrintTo(const WriteRow& row, std::ostream* os) {
    *os << row.name;
}

class SpindownSleep : public testing::TestWithParam<WriteRow> {};

TEST_P(SpindownSleep, SelectsPausesAndWritesSleep) {
    const WriteRow& row = GetParam();
    FakePlatform fake;
    fake.add_device(kPortAccess);
    harness::InProcessRun result = run(fake, {row.arg, "ignored"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);

    EXPECT_EQ(fake.ops(), (std::vector<platform::Op>{platform::Op::open, platform::Op::close,
                                                     platform::Op::port_out, platform::Op::sleep,
                                                     platform::Op::port_out}));
    const std::vector<platform::Call>& calls = fake.calls();
    EXPECT_EQ(calls[0].name, kPortAccess);
    EXPECT_EQ(calls[0].access, platform::kGenericRead);
    EXPECT_EQ(calls[0].share, platform::kShareNone);
    EXPECT_EQ(calls[0].flags, platform::kAttributeNormal);
    EXPECT_EQ(calls[1].handle, calls[0].handle);
    EXPECT_EQ(calls[2].port, row.device_head_port);
    EXPECT_EQ(calls[2].value, row.select);
    EXPECT_EQ(calls[3].length, 10u);
    EXPECT_EQ(calls[4].port, row.device_head_port + 1);
    EXPECT_EQ(calls[4].value, 0xE6);
    EXPECT_EQ(calls[4].at - calls[2].at, 10u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpindownSleep,
    testing::Values(WriteRow{"primary_master", "PM", 0x1F6, 0x00},
                    WriteRow{"primary_slave", "PS", 0x1F6, 0x10},
                    WriteRow{"secondary_master", "SM", 0x176, 0x00},
                    WriteRow{"secondary_slave", "SS", 0x176, 0x10},
                    WriteRow{"rest_of_argument_ignored", "SMxyz", 0x176, 0x00}),
    [](const testing::TestParamInfo<WriteRow>& info) { return info.param.name; });

TEST(Spindown, NoPortAccessWritesNoPort) {
    FakePlatform fake;
    harness::InProcessRun result = run(fake, {"SM"});
    EXPECT_EQ(result.out, "Couldn't access giveio device\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(fake.ops(), std::vector<platform::Op>{platform::Op::open});
}

// On the host, without CAP_SYS_RAWIO and with no way to regain it: the
// kernel refuses port access, so the valid argument reaches no port. Root
// first drops the capability from its bounding and inheritable sets; the
// script checks the sets itself and runs nothing while exec could still give
// the capability (CapInh holds it, or CapBnd does for root).
TEST(SpindownHost, RefusedWithoutRawIo) {
    const char* setpriv = "/usr/bin/setpriv";
    bool root = geteuid() == 0;
    if (root && !std::filesystem::exists(setpriv)) {
        GTEST_SKIP() << "setpriv (util-linux) is needed to drop CAP_SYS_RAWIO";
    }
    std::string drop =
        root ? std::string(setpriv) + " --bounding-set=-sys_rawio --inh-caps=-sys_rawio -- " : "";
    std::string script = drop +
                         "/bin/sh -c '"
                         "cap() { sed -n \"s/^$1:[[:space:]]*//p\" /proc/$$/status; }; "
                         "bnd=$(cap CapBnd); inh=$(cap CapInh); "
                         "[ $(id -u) = 0 ] || bnd=0; "
                         "if [ -z \"$inh\" ] || [ $(( (0x$bnd | 0x$inh) >> 17 & 1 )) -ne 0 ]; "
                         "then echo still privileged; exit 99; fi; "
                         "exec \"$0\" PM' \"$0\"";
    harness::expect_shell_case(
        "spindown", {"without_raw_io", {script}, {}, "Couldn't access giveio device\n", "", -1});
}

TEST(SpindownHost, ArgumentErrors) {
    harness::expect_case("spindown", {"usage", {}, {}, "", kUsage, -1});
    harness::expect_case("spindown", {"short", {"S"}, {}, "", "-ERR: incorrect arg\n", -1});
    harness::expect_case("spindown", {"bad_device", {"SX"}, {}, "", "-ERR: X\n", -1});
}

}  // namespace
