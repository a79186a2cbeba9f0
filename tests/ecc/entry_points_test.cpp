// libelbyecc.so as a program loads it: by name, through its two C entry
// points, with nothing else visible.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>

#include "cd/sector.h"
#include "ecc/mode1.h"
#include "ecc/parity.h"
#include "tests/harness/process.h"

namespace {

using CheckFunction = std::int32_t (*)(std::uint8_t*, std::int32_t);
using RegenerateFunction = std::int32_t (*)(std::uint8_t*);
using Sector = std::array<std::uint8_t, 2352>;

class EntryPoints : public testing::Test {
  protected:
    void SetUp() override {
        library_ = dlopen(path().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        check_ = reinterpret_cast<CheckFunction>(dlsym(library_, "CheckECCAndEDC_Mode1"));
        regenerate_ = reinterpret_cast<RegenerateFunction>(dlsym(library_, "ReGenECCAndEDC_Mode1"));
        ASSERT_NE(check_, nullptr);
        ASSERT_NE(regenerate_, nullptr);
    }
    void TearDown() override {
        if (library_) dlclose(library_);
    }
    static std::string path() { return harness::bin_dir() + "/libelbyecc.so"; }

    // Random header and user data, made whole by the library itself.
    Sector good_sector() {
        std::mt19937 rng(21);
        Sector s{};
        const std::uint8_t sync[12] = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
        std::copy(std::begin(sync), std::end(sync), s.begin());
        for (std::size_t i = 12; i < 2064; ++i) s[i] = static_cast<std::uint8_t>(rng());
        EXPECT_EQ(regenerate_(s.data()), 1);
        return s;
    }

    void* library_ = nullptr;
    CheckFunction check_ = nullptr;
    RegenerateFunction regenerate_ = nullptr;
};

TEST_F(EntryPoints, GoodSectorChecksOneAndStaysAsItIs) {
    Sector s = good_sector();
    Sector before = s;
    EXPECT_EQ(check_(s.data(), 0), 1);
    EXPECT_EQ(check_(s.data(), 1), 1);
    EXPECT_EQ(s, before);
}

TEST_F(EntryPoints, DamagedSectorChecksZeroThenRepairs) {
    Sector original = good_sector();
    Sector s = original;
    s[100] ^= 0x10;
    s[2200] ^= 0xFF;
    Sector damaged = s;
    EXPECT_EQ(check_(s.data(), 0), 0);
    EXPECT_EQ(s, damaged) << "checking alone changes nothing";
    EXPECT_EQ(check_(s.data(), 1), 1);
    EXPECT_EQ(s, original);
}

TEST_F(EntryPoints, HopelessSectorIsLeftAsItCame) {
    Sector s = good_sector();
    for (std::size_t i = 12; i < 2352; i += 3) s[i] ^= 0x81;
    Sector damaged = s;
    EXPECT_EQ(check_(s.data(), 1), 0);
    EXPECT_EQ(s, damaged);
}

TEST_F(EntryPoints, WrongEdcUnderValidParityIsBeyondRepair) {
    Sector s = good_sector();
    s[2064] ^= 0x01;
    ecc::compute_p_parity(s.data(), s.data() + cd::kPParityOffset);
    ecc::compute_q_parity(s.data(), s.data() + cd::kQParityOffset);
    Sector damaged = s;
    EXPECT_EQ(check_(s.data(), 0), -1);
    EXPECT_EQ(check_(s.data(), 1), -1);
    EXPECT_EQ(s, damaged);
}

TEST_F(EntryPoints, RegenerationFillsTheFields) {
    Sector s = good_sector();
    Sector original = s;
    std::fill(s.begin() + 2064, s.end(), 0xA5);
    EXPECT_EQ(regenerate_(s.data()), 1);
    EXPECT_EQ(s, original);
}

TEST_F(EntryPoints, NullBufferIsRefused) {
    EXPECT_EQ(check_(nullptr, 0), -1);
    EXPECT_EQ(check_(nullptr, 1), -1);
    EXPECT_EQ(regenerate_(nullptr), -1);
}

TEST(Exports, OnlyTheTwoEntryPoints) {
    std::string command =
        "nm -D --defined-only " + harness::bin_dir() + "/libelbyecc.so 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char address[64], type[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) names.insert(name);
    }
    int status = pclose(pipe);
    if (status != 0 && names.empty()) GTEST_SKIP() << "nm is not available";
    EXPECT_EQ(names, (std::set<std::string>{"CheckECCAndEDC_Mode1", "ReGenECCAndEDC_Mode1"}));
}

}  // namespace
