// The library against the literal reference encoder, and the behaviour of
// check and repair on sectors with random headers and user data.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "cd/sector.h"
#include "ecc/mode1.h"
#include "ecc/parity.h"
#include "tests/ecc/reference_encoder.h"

namespace {

using Sector = std::array<std::uint8_t, cd::kSectorSize>;

// Random header and user data behind the sync, encoded by the reference.
Sector reference_sector(std::mt19937& rng) {
    // Zero-initialised, so bytes the reference encoder does not write start as zero.
    Sector s{};
    std::memcpy(s.data(), cd::kSyncPattern, cd::kSyncSize);
    // Header and user data are random up to kEdcOffset; everything from there on is left for the
    // reference to fill.
    for (std::size_t i = cd::kHeaderOffset; i < cd::kEdcOffset; ++i) {
        s[i] = static_cast<std::uint8_t>(rng());
    }
    reference::encode_mode1(s.data());
    return s;
}

TEST(Mode1, EdcMatchesReference) {
    std::mt19937 rng(1);
    Sector s = reference_sector(rng);
    // The lengths include zero, 7, 8 and 9 around one boundary, and run up to the whole 2352-byte
    // sector, so partial and full runs of the loop are compared.
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 2063u, 2064u, 2352u}) {
        EXPECT_EQ(ecc::edc(s.data(), length), reference::edc(s.data(), length)) << length;
    }
}

TEST(Mode1, RegenerationMatchesReferenceAndChecksGood) {
    std::mt19937 rng(2);
    for (int i = 0; i < 20; ++i) {
        Sector expected = reference_sector(rng);
        // Checks the reference sector itself first, so a later mismatch points at the library and
        // not at the expected bytes.
        ASSERT_TRUE(reference::codewords_hold(expected.data()));
        Sector s = expected;
        // Whatever the fields held before, regeneration rewrites them.
        for (std::size_t b = cd::kEdcOffset; b < cd::kSectorSize; ++b) {
            s[b] = static_cast<std::uint8_t>(rng());
        }
        ecc::regenerate_mode1(s.data());
        ASSERT_EQ(s, expected) << "sector " << i;
        EXPECT_EQ(ecc::check_mode1(s.data()), ecc::Check::good);
    }
}

TEST(Mode1, EveryFlippedBitIsFoundAndRepaired) {
    std::mt19937 rng(3);
    Sector original = reference_sector(rng);
    // Starts at the header, so the sync bytes are not flipped here: 2340 bytes times 8 bits, each
    // on a fresh copy of the original.
    for (std::size_t byte = cd::kHeaderOffset; byte < cd::kSectorSize; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            Sector s = original;
            s[byte] ^= static_cast<std::uint8_t>(1u << bit);
            ASSERT_EQ(ecc::check_mode1(s.data()), ecc::Check::damaged) << byte << "." << bit;
            ASSERT_TRUE(ecc::repair_mode1(s.data())) << byte << "." << bit;
            ASSERT_EQ(s, original) << byte << "." << bit;
        }
    }
}

TEST(Mode1, FlippedBitsOnMoreSectors) {
    std::mt19937 rng(4);
    for (int i = 0; i < 50; ++i) {
        Sector original = reference_sector(rng);
        Sector s = original;
        // One random bit in one random byte after the sync, on a new sector each time; EXPECT
        // keeps the loop going past a failure.
        std::size_t byte = cd::kHeaderOffset + rng() % (cd::kSectorSize - cd::kHeaderOffset);
        s[byte] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        EXPECT_EQ(ecc::check_mode1(s.data()), ecc::Check::damaged) << byte;
        EXPECT_TRUE(ecc::repair_mode1(s.data())) << byte;
        EXPECT_EQ(s, original) << byte;
    }
}

// Rewrites the parity the way a writer that trusted wrong bytes would: the
// codewords hold over whatever EDC and zeros the sector has.
void reencode_parity_only(Sector& s) {
    // P is written into the sector before Q is computed from it, so Q covers the new P bytes; in
    // the other order Q would hold over the old P and check would not see valid parity.
    ecc::compute_p_parity(s.data(), s.data() + cd::kPParityOffset);
    ecc::compute_q_parity(s.data(), s.data() + cd::kQParityOffset);
}

struct CheckCase {
    std::string name;
    // Applied to a copy of the reference sector before check and repair run.
    std::function<void(Sector&)> damage;
    ecc::Check check;
    bool repaired;  // repair gives back the original; else it fails and changes nothing
};

std::ostream& operator<<(std::ostream& os, const CheckCase& c) {
    return os << c.name;
}

class CheckAndRepair : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckAndRepair, Sector) {
    const CheckCase& c = GetParam();
    // The same seed for every row, so every case damages the same original sector.
    std::mt19937 rng(5);
    Sector original = reference_sector(rng);
    Sector s = original;
    c.damage(s);
    EXPECT_EQ(ecc::check_mode1(s.data()), c.check);
    Sector before = s;
    bool repaired = ecc::repair_mode1(s.data());
    // A sector that checks good must report success even where the row's repaired flag is false.
    EXPECT_EQ(repaired, c.repaired || c.check == ecc::Check::good);
    if (repaired) {
        EXPECT_EQ(s, original);
    } else {
        EXPECT_EQ(s, before) << "a failed repair must leave the buffer as it was";
    }
}

void flip(Sector& s, std::size_t byte) {
    // 0x5A is nonzero, so the byte always changes, in four of its bits.
    s[byte] ^= 0x5A;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckAndRepair,
    testing::Values(
        CheckCase{"good", [](Sector&) {}, ecc::Check::good, true},
        CheckCase{"sync_first_byte", [](Sector& s) { flip(s, 0); }, ecc::Check::damaged, true},
        CheckCase{"sync_whole", [](Sector& s) { std::memset(s.data(), 0x33, 12); },
                  ecc::Check::damaged, true},
        CheckCase{"header_minute", [](Sector& s) { flip(s, 12); }, ecc::Check::damaged, true},
        CheckCase{"mode_byte", [](Sector& s) { flip(s, 15); }, ecc::Check::damaged, true},
        CheckCase{"user_data", [](Sector& s) { flip(s, 1000); }, ecc::Check::damaged, true},
        CheckCase{"edc", [](Sector& s) { flip(s, 2066); }, ecc::Check::damaged, true},
        CheckCase{"intermediate", [](Sector& s) { flip(s, 2070); }, ecc::Check::damaged, true},
        CheckCase{"p_parity", [](Sector& s) { flip(s, 2100); }, ecc::Check::damaged, true},
        CheckCase{"q_parity_last", [](Sector& s) { flip(s, 2351); }, ecc::Check::damaged, true},
        CheckCase{"sync_and_data_and_parity",
                  [](Sector& s) {
                      // Sync byte 5, then three covered bytes far apart; each is repaired on its
                      // own.
                      flip(s, 5);
                      flip(s, 17);
                      flip(s, 1500);
                      flip(s, 2300);
                  },
                  ecc::Check::damaged, true},
        CheckCase{"edc_wrong_under_valid_parity",
                  [](Sector& s) {
                      // Changes user byte 700 and then rebuilds the parity over it: the codewords
                      // all hold, so nothing points at the byte, and only the EDC disagrees.
                      flip(s, 700);
                      reencode_parity_only(s);
                  },
                  ecc::Check::unrepairable, false},
        CheckCase{"zeros_wrong_under_valid_parity",
                  [](Sector& s) {
                      // Puts a nonzero byte where the row name says zeros belong, then makes the
                      // parity hold over it, so only that field gives the fault away.
                      s[2072] = 0x01;
                      reencode_parity_only(s);
                  },
                  ecc::Check::unrepairable, false},
        CheckCase{"edc_wrong_under_valid_parity_and_sync_damaged",
                  [](Sector& s) {
                      flip(s, 700);
                      reencode_parity_only(s);
                      // The sync alone could be restored, but with the EDC fault beneath it the
                      // whole repair fails, and the broken sync must stay as it was.
                      flip(s, 3);
                  },
                  ecc::Check::unrepairable, false},
        CheckCase{"far_too_many_errors",
                  [](Sector& s) {
                      std::mt19937 rng(6);
                      // Positions run from 12 to 2351 with a fixed seed; a byte picked twice
                      // returns to its value, so the damage is a little less than 600 bytes.
                      for (int i = 0; i < 600; ++i) flip(s, 12 + rng() % 2340);
                  },
                  ecc::Check::damaged, false},
        // Every Q codeword through the column holds one of its errors.
        CheckCase{"whole_p_column",
                  [](Sector& s) {
                      // 26 bytes, 86 apart, from 12 through 2162.
                      for (std::size_t b = 12; b < 2248; b += 86) flip(s, b);
                  },
                  ecc::Check::damaged, true}),
    [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

// Bursts up to 64 bytes are always corrected: each plane then holds at most
// one wrong byte in any P column (or only Q parity bytes).
TEST(Mode1, BurstsAtEveryPlace) {
    std::mt19937 rng(7);
    Sector original = reference_sector(rng);
    for (int length : {2, 52, 53, 64}) {
        // Each start from the header on where the burst still fits, with each of its bytes XORed
        // with a nonzero value.
        for (std::size_t start = cd::kHeaderOffset; start + length <= cd::kSectorSize; ++start) {
            Sector s = original;
            for (int i = 0; i < length; ++i)
                s[start + i] ^= static_cast<std::uint8_t>(1 + rng() % 255);
            ASSERT_TRUE(ecc::repair_mode1(s.data())) << length << " at " << start;
            ASSERT_EQ(s, original) << length << " at " << start;
        }
    }
}

TEST(Mode1, SixteenRandomBytes) {
    std::mt19937 rng(8);
    for (int i = 0; i < 200; ++i) {
        Sector original = reference_sector(rng);
        Sector s = original;
        for (int k = 0; k < 16; ++k) {
            // 2340 is the span from the header to the end of the sector; a position picked twice
            // can undo its own change.
            s[cd::kHeaderOffset + rng() % 2340] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        }
        ASSERT_TRUE(ecc::repair_mode1(s.data())) << "sector " << i;
        ASSERT_EQ(s, original) << "sector " << i;
    }
}

}  // namespace
