// The two Mode 2 forms against the literal reference encoder, and check and
// repair of Form 1 and Form 2 sectors.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "cd/sector.h"
#include "ecc/mode2.h"
#include "ecc/parity.h"
#include "tests/ecc/reference_encoder.h"

namespace {

using Sector = std::array<std::uint8_t, cd::kSectorSize>;

// Sync, a header of mode 2, a subheader (both copies alike) with `submode`,
// random user data; encoded by the reference for the form the submode says.
Sector reference_sector(std::mt19937& rng, std::uint8_t submode) {
    Sector s{};
    std::memcpy(s.data(), cd::kSyncPattern, cd::kSyncSize);
    // Fixed header whose last byte is 2, the mode; Form 1 keeps the header out of its EDC and
    // parity, so its values do not matter there.
    const std::uint8_t header[4] = {0x00, 0x02, 0x16, 0x02};
    std::memcpy(s.data() + cd::kHeaderOffset, header, sizeof header);
    // The submode is the third byte; the same four bytes are written at 16 and at 20 as the two
    // copies.
    const std::uint8_t subheader[4] = {0x01, 0x03, submode, 0x00};
    std::memcpy(s.data() + 16, subheader, 4);
    std::memcpy(s.data() + 20, subheader, 4);
    bool form2 = (submode & ecc::kSubmodeForm2) != 0;
    // The submode's kSubmodeForm2 bit chooses both how far the random user data runs and which
    // reference encoder is used.
    std::size_t end = form2 ? ecc::kForm2EdcOffset : ecc::kForm1EdcOffset;
    // Random data starts at 24, right after the second subheader copy.
    for (std::size_t i = 24; i < end; ++i) s[i] = static_cast<std::uint8_t>(rng());
    if (form2) {
        reference::encode_form2(s.data());
    } else {
        reference::encode_form1(s.data());
    }
    return s;
}

constexpr std::uint8_t kForm1Data = 0x08;
constexpr std::uint8_t kForm2Video = 0x24;

Sector form1_sector(std::mt19937& rng) {
    return reference_sector(rng, kForm1Data);
}

TEST(Form1, RegenerationMatchesReference) {
    std::mt19937 rng(21);
    for (int i = 0; i < 20; ++i) {
        Sector expected = form1_sector(rng);
        Sector parity_view = expected;
        // Zeroes the header only in a copy for the codeword check, because Form 1 parity takes the
        // header as zero; the expected sector keeps its header.
        std::memset(parity_view.data() + cd::kHeaderOffset, 0, cd::kHeaderSize);
        ASSERT_TRUE(reference::codewords_hold(parity_view.data()));
        Sector s = expected;
        // Every byte from the Form 1 EDC on is scrambled, so regeneration has to rewrite them all.
        for (std::size_t b = ecc::kForm1EdcOffset; b < cd::kSectorSize; ++b)
            s[b] = static_cast<std::uint8_t>(rng());
        ecc::regenerate_form1(s.data());
        ASSERT_EQ(s, expected) << "sector " << i;
        EXPECT_EQ(ecc::check_form1(s.data()), ecc::Check::good);
    }
}

// The parity is computed with the header taken as zero: any header will do.
TEST(Form1, HeaderIsOutsideTheParityAndTheEdc) {
    std::mt19937 rng(22);
    Sector s = form1_sector(rng);
    const std::uint8_t headers[][4] = {
        {0x00, 0x00, 0x00, 0x00}, {0x79, 0x59, 0x74, 0x02}, {0xFF, 0xFF, 0xFF, 0xFF}};
    for (const auto& header : headers) {
        // Each header is written over the last; check must stay good for all three.
        std::memcpy(s.data() + cd::kHeaderOffset, header, 4);
        EXPECT_EQ(ecc::check_form1(s.data()), ecc::Check::good);
    }
}

TEST(Form1, EveryFlippedBitIsFoundAndRepaired) {
    std::mt19937 rng(23);
    Sector original = form1_sector(rng);
    // Starts at the subheader, because header bytes are not covered and flipping them would not
    // count as damage.
    for (std::size_t byte = ecc::kSubheaderOffset; byte < cd::kSectorSize; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            Sector s = original;
            s[byte] ^= static_cast<std::uint8_t>(1u << bit);
            ASSERT_EQ(ecc::check_form1(s.data()), ecc::Check::damaged) << byte << "." << bit;
            ASSERT_TRUE(ecc::repair_form1(s.data())) << byte << "." << bit;
            ASSERT_EQ(s, original) << byte << "." << bit;
        }
    }
}

void flip(Sector& s, std::size_t byte) {
    s[byte] ^= 0x5A;
}

// Makes the parity hold over whatever the sector holds, as a writer that
// trusted wrong bytes would.
void reencode_parity_only(Sector& s) {
    Sector frame = s;
    // frame is the sector as its parity sees it, with the header zeroed.
    std::memset(frame.data() + cd::kHeaderOffset, 0, cd::kHeaderSize);
    ecc::compute_p_parity(frame.data(), s.data() + cd::kPParityOffset);
    // Puts the new P into the frame so that Q, computed from it, covers the new P bytes and not
    // the old ones.
    std::memcpy(frame.data() + cd::kPParityOffset, s.data() + cd::kPParityOffset,
                ecc::kPParityBytes);
    ecc::compute_q_parity(frame.data(), s.data() + cd::kQParityOffset);
}

struct CheckCase {
    std::string name;
    std::function<void(Sector&)> damage;
    ecc::Check check;
    bool repaired;  // repair gives back the original; else it fails and changes nothing
};

std::ostream& operator<<(std::ostream& os, const CheckCase& c) {
    return os << c.name;
}

class Form1CheckAndRepair : public testing::TestWithParam<CheckCase> {};

TEST_P(Form1CheckAndRepair, Sector) {
    const CheckCase& c = GetParam();
    // One seed for every row, so all cases damage the same Form 1 sector.
    std::mt19937 rng(24);
    Sector original = form1_sector(rng);
    Sector s = original;
    c.damage(s);
    EXPECT_EQ(ecc::check_form1(s.data()), c.check);
    Sector before = s;
    bool repaired = ecc::repair_form1(s.data());
    // A good check means success even on the header_damaged row, whose repaired flag is false.
    EXPECT_EQ(repaired, c.repaired || c.check == ecc::Check::good);
    // A failed repair leaves the buffer as it was; so does one of a sector
    // that checks good, whatever its header.
    EXPECT_EQ(s, c.repaired ? original : before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Form1CheckAndRepair,
    testing::Values(
        CheckCase{"good", [](Sector&) {}, ecc::Check::good, true},
        // Not the form's to judge or repair: the header stays as it came.
        CheckCase{"header_damaged", [](Sector& s) { flip(s, 13); }, ecc::Check::good, false},
        CheckCase{"sync_whole", [](Sector& s) { std::memset(s.data(), 0x33, 12); },
                  ecc::Check::damaged, true},
        CheckCase{"subheader_first_copy", [](Sector& s) { flip(s, 18); }, ecc::Check::damaged,
                  true},
        CheckCase{"subheader_both_copies",
                  [](Sector& s) {
                      // Byte 2 of each copy, so the two copies still agree with each other, yet
                      // both differ from the original and must be restored.
                      flip(s, 18);
                      flip(s, 22);
                  },
                  ecc::Check::damaged, true},
        CheckCase{"user_data", [](Sector& s) { flip(s, 1000); }, ecc::Check::damaged, true},
        CheckCase{"edc", [](Sector& s) { flip(s, 2073); }, ecc::Check::damaged, true},
        CheckCase{"p_parity", [](Sector& s) { flip(s, 2100); }, ecc::Check::damaged, true},
        CheckCase{"q_parity_last", [](Sector& s) { flip(s, 2351); }, ecc::Check::damaged, true},
        CheckCase{"forty_bytes_spread",
                  [](Sector& s) {
                      // b takes 40 values, 30 through 2292, 58 apart.
                      for (std::size_t b = 30; b < 2340; b += 58) flip(s, b);
                  },
                  ecc::Check::damaged, true},
        CheckCase{"edc_wrong_under_valid_parity",
                  [](Sector& s) {
                      // Same construction as Mode 1, but the rebuilt parity takes the header as
                      // zero.
                      flip(s, 700);
                      reencode_parity_only(s);
                  },
                  ecc::Check::unrepairable, false},
        CheckCase{"far_too_many_errors",
                  [](Sector& s) {
                      std::mt19937 rng(25);
                      // Positions run from 16 to 2351, so the header is never hit; repeated picks
                      // cancel, as in Mode 1.
                      for (int i = 0; i < 600; ++i) flip(s, 16 + rng() % 2336);
                  },
                  ecc::Check::damaged, false}),
    [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

TEST(Form1, BurstsAtEveryPlace) {
    std::mt19937 rng(26);
    Sector original = form1_sector(rng);
    // Unlike Mode 1, there is no 52-byte burst here, and starts begin at the subheader.
    for (int length : {2, 53, 64}) {
        for (std::size_t start = ecc::kSubheaderOffset; start + length <= cd::kSectorSize;
             ++start) {
            Sector s = original;
            for (int i = 0; i < length; ++i)
                s[start + i] ^= static_cast<std::uint8_t>(1 + rng() % 255);
            ASSERT_TRUE(ecc::repair_form1(s.data())) << length << " at " << start;
            ASSERT_EQ(s, original) << length << " at " << start;
        }
    }
}

TEST(Form2, EdcMatchesReference) {
    std::mt19937 rng(27);
    for (int i = 0; i < 20; ++i) {
        Sector expected = reference_sector(rng, kForm2Video);
        Sector s = expected;
        // Zeroing these four bytes is what the Form2Check table uses to mean no EDC was recorded;
        // regeneration must then write the reference EDC there.
        std::memset(s.data() + ecc::kForm2EdcOffset, 0, 4);
        ecc::regenerate_form2(s.data());
        ASSERT_EQ(s, expected) << "sector " << i;
        EXPECT_TRUE(ecc::form2_has_edc(s.data()));
        EXPECT_EQ(ecc::check_form2(s.data()), ecc::Check::good);
    }
}

struct Form2Case {
    std::string name;
    // False means the four EDC bytes are zeroed before the damage is done.
    bool edc_recorded;
    std::function<void(Sector&)> damage;
    ecc::Check check;
};

std::ostream& operator<<(std::ostream& os, const Form2Case& c) {
    return os << c.name;
}

class Form2Check : public testing::TestWithParam<Form2Case> {};

TEST_P(Form2Check, Sector) {
    const Form2Case& c = GetParam();
    std::mt19937 rng(28);
    // Seed 28 for every row, so each case starts from the same Form 2 sector.
    Sector s = reference_sector(rng, kForm2Video);
    if (!c.edc_recorded) std::memset(s.data() + ecc::kForm2EdcOffset, 0, 4);
    c.damage(s);
    EXPECT_EQ(ecc::check_form2(s.data()), c.check);
}

// No repair is called for Form 2. With an EDC, changes to the subheader, user data or EDC read as
// unrepairable, while a changed sync reads as damaged and a changed header still reads good.
INSTANTIATE_TEST_SUITE_P(
    Table, Form2Check,
    testing::Values(
        Form2Case{"good", true, [](Sector&) {}, ecc::Check::good},
        Form2Case{"without_edc", false, [](Sector&) {}, ecc::Check::good},
        Form2Case{"header_damaged", true, [](Sector& s) { flip(s, 14); }, ecc::Check::good},
        Form2Case{"sync_damaged", true, [](Sector& s) { flip(s, 4); }, ecc::Check::damaged},
        Form2Case{"user_data", true, [](Sector& s) { flip(s, 2000); }, ecc::Check::unrepairable},
        Form2Case{"last_user_byte", true, [](Sector& s) { flip(s, 2347); },
                  ecc::Check::unrepairable},
        Form2Case{"subheader", true, [](Sector& s) { flip(s, 21); }, ecc::Check::unrepairable},
        Form2Case{"edc", true, [](Sector& s) { flip(s, 2350); }, ecc::Check::unrepairable},
        // Nothing vouches for the data of a sector whose EDC was left zero.
        Form2Case{"user_data_without_edc", false, [](Sector& s) { flip(s, 2000); },
                  ecc::Check::good}),
    [](const testing::TestParamInfo<Form2Case>& info) { return info.param.name; });

TEST(Subheader, CopiesAndForm) {
    // Sync and header stay zero, so the expected results follow from the subheader copies alone.
    Sector s{};
    const std::uint8_t form1[4] = {0x01, 0x00, 0x08, 0x00};
    const std::uint8_t form2[4] = {0x01, 0x00, 0x64, 0x0F};
    std::memcpy(s.data() + 16, form1, 4);
    std::memcpy(s.data() + 20, form1, 4);
    EXPECT_EQ(ecc::read_subheader(s.data()), ecc::Subheader::form1);
    std::memcpy(s.data() + 16, form2, 4);
    std::memcpy(s.data() + 20, form2, 4);
    EXPECT_EQ(ecc::read_subheader(s.data()), ecc::Subheader::form2);
    // The last byte of the second copy, not its submode byte: the copies now differ, and only that
    // disagreement changes the result.
    s[23] ^= 0x01;
    EXPECT_EQ(ecc::read_subheader(s.data()), ecc::Subheader::disagrees);
}

}  // namespace
