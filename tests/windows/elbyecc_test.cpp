// ElbyECC.dll as eccprobe loads it: by name, through its two C entry points.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "platform/platform.h"
#include "tests/harness/process.h"

namespace {

using CheckFunction = std::int32_t (*)(std::uint8_t*, std::int32_t);
using RegenerateFunction = std::int32_t (*)(std::uint8_t*);
using Sector = std::array<std::uint8_t, 2352>;

class ElbyEcc : public testing::Test {
  protected:
    void SetUp() override {
        std::string path = harness::bin_dir() + "/ElbyECC.dll";
        platform::Library library = platform::os().load_library(path.c_str());
        ASSERT_NE(library, nullptr) << path;
        check_ = reinterpret_cast<CheckFunction>(
            platform::os().find_entry(library, "CheckECCAndEDC_Mode1"));
        regenerate_ = reinterpret_cast<RegenerateFunction>(
            platform::os().find_entry(library, "ReGenECCAndEDC_Mode1"));
        ASSERT_NE(check_, nullptr);
        ASSERT_NE(regenerate_, nullptr);
        EXPECT_EQ(platform::os().find_entry(library, "_ZN3ecc10check_mode1EPKh"), nullptr);
    }

    Sector good_sector() {
        std::mt19937 rng(21);
        Sector s{};
        for (std::size_t i = 1; i < 11; ++i) s[i] = 0xFF;
        for (std::size_t i = 12; i < 2064; ++i) s[i] = static_cast<std::uint8_t>(rng());
        EXPECT_EQ(regenerate_(s.data()), 1);
        return s;
    }

    CheckFunction check_ = nullptr;
    RegenerateFunction regenerate_ = nullptr;
};

TEST_F(ElbyEcc, ChecksRepairsAndRegenerates) {
    Sector original = good_sector();
    Sector s = original;
    EXPECT_EQ(check_(s.data(), 0), 1);
    s[100] ^= 0x10;
    s[2200] ^= 0xFF;
    Sector damaged = s;
    EXPECT_EQ(check_(s.data(), 0), 0);
    EXPECT_EQ(s, damaged) << "checking alone changes nothing";
    EXPECT_EQ(check_(s.data(), 1), 1);
    EXPECT_EQ(s, original);
    std::fill(s.begin() + 2064, s.end(), 0xA5);
    EXPECT_EQ(regenerate_(s.data()), 1);
    EXPECT_EQ(s, original);
}

TEST_F(ElbyEcc, NullBufferIsRefused) {
    EXPECT_EQ(check_(nullptr, 0), -1);
    EXPECT_EQ(regenerate_(nullptr), -1);
}

}  // namespace
