// Real Mode 1 sectors made by other tools: the fixtures' images.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cd/sector.h"
#include "ecc/mode1.h"
#include "tests/harness/process.h"

namespace {

// A fixture image by file name, with the number of whole sectors it must hold; the file size must
// equal that count times the sector size.
struct Image {
    const char* file;
    std::size_t sectors;
};

std::ostream& operator<<(std::ostream& os, const Image& image) {
    return os << image.file;
}

class Fixture : public testing::TestWithParam<Image> {};

TEST_P(Fixture, EverySectorChecksRegeneratesAndRepairs) {
    std::string dir = harness::fixtures_dir();
    if (dir.empty()) GTEST_SKIP() << "no fixtures folder beside the checkout";
    std::string image = harness::read_file(dir + "/" + GetParam().file);
    ASSERT_EQ(image.size(), GetParam().sectors * cd::kSectorSize);

    // Fixed seed 11, so every run damages the same bytes and a failure can be repeated.
    std::mt19937 rng(11);
    for (std::size_t n = 0; n < GetParam().sectors; ++n) {
        SCOPED_TRACE("sector " + std::to_string(n));
        std::vector<std::uint8_t> original(image.begin() + n * cd::kSectorSize,
                                           image.begin() + (n + 1) * cd::kSectorSize);
        ASSERT_EQ(ecc::check_mode1(original.data()), ecc::Check::good);

        std::vector<std::uint8_t> s = original;
        // Fills everything from the EDC to the end with 0xEE, so regeneration has to rewrite each
        // of those bytes.
        std::memset(s.data() + cd::kEdcOffset, 0xEE, cd::kSectorSize - cd::kEdcOffset);
        ecc::regenerate_mode1(s.data());
        ASSERT_EQ(s, original) << "regeneration";

        s = original;
        for (int k = 0; k < 24; ++k) {
            // Only bytes from the header on are hit, never the sync. XOR with 1 to 255 always
            // changes a byte, though two picks of one byte can undo each other.
            s[cd::kHeaderOffset + rng() % (cd::kSectorSize - cd::kHeaderOffset)] ^=
                static_cast<std::uint8_t>(1 + rng() % 255);
        }
        ASSERT_TRUE(ecc::repair_mode1(s.data())) << "random damage";
        ASSERT_EQ(s, original) << "random damage";

        // s equals the original again here, as just asserted. start runs at most to 64 bytes
        // before the end, so the whole inverted burst fits in the sector.
        std::size_t start =
            cd::kHeaderOffset + rng() % (cd::kSectorSize - 64 - cd::kHeaderOffset + 1);
        for (std::size_t i = start; i < start + 64; ++i) s[i] = static_cast<std::uint8_t>(~s[i]);
        ASSERT_TRUE(ecc::repair_mode1(s.data())) << "burst at " << start;
        ASSERT_EQ(s, original) << "burst at " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(Images, Fixture,
                         testing::Values(Image{"isofs-m1.bin", 302}, Image{"basic_image.bin", 316}),
                         [](const testing::TestParamInfo<Image>& info) {
                             // Test names allow only letters, digits and underscores, so each file
                             // name is mapped by hand; any other file would also be named
                             // basic_image.
                             return std::string(info.param.file) == "isofs-m1.bin" ? "isofs_m1"
                                                                                   : "basic_image";
                         });

}  // namespace
