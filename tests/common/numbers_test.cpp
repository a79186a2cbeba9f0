#include "common/numbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Row {
    const char* text;
    std::int32_t wrapping;  // read_decimal_wrapping
    std::int32_t clamping;  // read_decimal_clamping
    std::int32_t hex;       // read_hex_clamping
};

TEST(Numbers, ReadersTable) {
    const Row rows[] = {
        {"0", 0, 0, 0},
        {"", 0, 0, 0},
        {"abc", 0, 0, 0xABC},
        {"zz", 0, 0, 0},
        {"12abc", 12, 12, 0x12ABC},
        {"12 34", 12, 12, 0x12},
        {"+7", 7, 7, 7},
        {"-7", -7, -7, -7},
        {"+", 0, 0, 0},
        {"-", 0, 0, 0},
        {"--5", 0, 0, 0},
        {" \t\n\v\f\r42", 42, 42, 0x42},
        {"4 2", 4, 4, 4},
        {"2147483647", kMax, kMax, kMax},
        {"2147483648", kMin, kMax, kMax},
        {"-2147483648", kMin, kMin, kMin},
        {"-2147483649", kMax, kMin, kMin},
        {"4294967295", -1, kMax, kMax},
        {"4294967296", 0, kMax, kMax},
        {"4294967297", 1, kMax, kMax},
        {"-4294967297", -1, kMin, kMin},
        {"99999999999999999999999", static_cast<std::int32_t>(0xF67FFFFFu), kMax, kMax},
        {"0x1f", 0, 0, 0x1F},
        {"0X1F", 0, 0, 0x1F},
        {"1F", 1, 1, 0x1F},
        {"-0x80", 0, 0, -0x80},
        {"+0xff", 0, 0, 0xFF},
        {"0x", 0, 0, 0},
        {"0xg", 0, 0, 0},
        {"  -0x7fffffff", 0, 0, -kMax},
        {"0x7fffffff", 0, 0, kMax},
        {"0x80000000", 0, 0, kMax},
        {"-0x80000000", 0, 0, kMin},
        {"-0x80000001", 0, 0, kMin},
        {"123456789", 123456789, 123456789, kMax},
        {"0xFFFFFFFFFFFFFFFFFFFF", 0, 0, kMax},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("\"") + row.text + "\"");
        EXPECT_EQ(cdkit::read_decimal_wrapping(row.text), row.wrapping);
        EXPECT_EQ(cdkit::read_decimal_clamping(row.text), row.clamping);
        EXPECT_EQ(cdkit::read_hex_clamping(row.text), row.hex);
    }
}

}  // namespace
