#include "cd/address.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using cd::lba_to_msf;
using cd::Msf;
using cd::msf_to_lba;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct MsfRow {
    Msf msf;
    std::int32_t lba;
};

TEST(MsfToLba, Table) {
    const MsfRow rows[] = {
        {{0, 2, 0}, 0},
        {{0, 0, 0}, -150},
        {{1, 0, 0}, 4350},
        {{0, 61, 80}, 4505},
        {{99, 59, 74}, 449849},
        {{-1, 0, 0}, -4650},
        // (M * 60 + S) * 75 overflows and wraps like 32-bit hardware would.
        {{477218, 35, 0}, static_cast<std::int32_t>(477218u * 4500u + 35u * 75u - 150u)},
        {{0, 0, kMin}, kMax - 149},
    };
    for (const MsfRow& row : rows) {
        EXPECT_EQ(msf_to_lba(row.msf.m, row.msf.s, row.msf.f), row.lba)
            << row.msf.m << ":" << row.msf.s << ":" << row.msf.f;
    }
}

TEST(LbaToMsf, Table) {
    const MsfRow rows[] = {
        {{0, 2, 0}, 0},
        {{1, 0, 0}, 4350},
        {{99, 59, 74}, 449849},
        {{100, 0, 0}, 449850},
        {{0, 0, 0}, -150},
        // Truncating division: below 00:00:00 the parts go negative one by one.
        {{0, 0, -1}, -151},
        {{0, -1, -1}, -226},
        {{-1, 0, 0}, -4650},
        // LBA + 150 wraps past the top of the range to the bottom.
        {{kMin / 4500, (kMin / 75) % 60, kMin % 75}, kMax - 149},
        {{(kMin + 150) / 4500, ((kMin + 150) / 75) % 60, (kMin + 150) % 75}, kMin},
    };
    for (const MsfRow& row : rows) {
        EXPECT_EQ(lba_to_msf(row.lba), row.msf) << row.lba;
    }
}

TEST(LbaToMsf, RoundTripsThroughMsfToLba) {
    for (std::int32_t lba = -20000; lba <= 500000; lba += 7) {
        Msf msf = lba_to_msf(lba);
        EXPECT_EQ(msf_to_lba(msf.m, msf.s, msf.f), lba);
    }
}

}  // namespace
