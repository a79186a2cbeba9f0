// Mode 1 and the two Mode 2 forms against the literal reference encoder, and
// check and repair of each. Mode 1 and Form 1 carry the same EDC and P/Q
// parity, so what holds for both is one suite run over each; what only one
// of them has (Form 1's header outside the parity, Form 2, the subheader)
// stands on its own.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cd/sector.h"
#include "ecc/layout.h"
#include "ecc/mode1.h"
#include "ecc/mode2.h"
#include "ecc/parity.h"
#include "tests/ecc/reference_encoder.h"

namespace {

using Sector = std::array<std::uint8_t, cd::kSectorSize>;

// Table rows and modes show by name in messages and in test names.
template <typename Named>
requires requires(const Named& named) {
    std::string(named.name);
}
std::ostream& operator<<(std::ostream& os, const Named& named) {
    return os << named.name;
}

constexpr auto by_name = [](const auto& info) { return std::string(info.param.name); };

// Random header and user data behind the sync, encoded by the reference.
Sector mode1_sector(std::mt19937& rng) {
    Sector s{};
    std::memcpy(s.data(), cd::kSyncPattern, cd::kSyncSize);
    for (std::size_t i = cd::kHeaderOffset; i < cd::kEdcOffset; ++i) {
        s[i] = static_cast<std::uint8_t>(rng());
    }
    reference::encode_mode1(s.data());
    return s;
}

// Sync, a header of mode 2, a subheader (both copies alike) with `submode`,
// random user data; encoded by the reference for the form the submode says.
Sector mode2_sector(std::mt19937& rng, std::uint8_t submode) {
    Sector s{};
    std::memcpy(s.data(), cd::kSyncPattern, cd::kSyncSize);
    const std::uint8_t header[4] = {0x00, 0x02, 0x16, 0x02};
    std::memcpy(s.data() + cd::kHeaderOffset, header, sizeof header);
    const std::uint8_t subheader[4] = {0x01, 0x03, submode, 0x00};
    std::memcpy(s.data() + 16, subheader, 4);
    std::memcpy(s.data() + 20, subheader, 4);
    bool form2 = (submode & ecc::kSubmodeForm2) != 0;
    std::size_t end = form2 ? ecc::kForm2EdcOffset : ecc::kForm1EdcOffset;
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
    return mode2_sector(rng, kForm1Data);
}

// A sector format protected by EDC and P/Q parity, as the shared cases use it.
struct Codec {
    const char* name;
    Sector (*make)(std::mt19937& rng);  // random contents, encoded by the reference
    void (*regenerate)(std::uint8_t* sector);
    ecc::Check (*check)(const std::uint8_t* sector);
    bool (*repair)(std::uint8_t* sector);
    // The first byte EDC and parity vouch for: Form 1 leaves its header out,
    // and its parity takes the header as zero.
    std::size_t first_covered;
    // Where the EDC stands; regeneration rewrites everything from there on.
    std::size_t edc_offset;
};

constexpr Codec kMode1{
    .name = "Mode1",
    .make = mode1_sector,
    .regenerate = ecc::regenerate_mode1,
    .check = ecc::check_mode1,
    .repair = ecc::repair_mode1,
    .first_covered = cd::kHeaderOffset,
    .edc_offset = cd::kEdcOffset,
};

constexpr Codec kForm1{
    .name = "Form1",
    .make = form1_sector,
    .regenerate = ecc::regenerate_form1,
    .check = ecc::check_form1,
    .repair = ecc::repair_form1,
    .first_covered = ecc::kSubheaderOffset,
    .edc_offset = ecc::kForm1EdcOffset,
};

// The sector as its parity sees it: whatever lies between the sync and the
// first covered byte taken as zero.
Sector parity_view(const Codec& codec, Sector s) {
    std::memset(s.data() + cd::kHeaderOffset, 0, codec.first_covered - cd::kHeaderOffset);
    return s;
}

// Makes the parity hold over whatever the sector holds, as a writer that
// trusted wrong bytes would.
void reencode_parity_only(const Codec& codec, Sector& s) {
    Sector frame = parity_view(codec, s);
    ecc::compute_p_parity(frame.data(), s.data() + cd::kPParityOffset);
    std::memcpy(frame.data() + cd::kPParityOffset, s.data() + cd::kPParityOffset,
                ecc::kPParityBytes);
    ecc::compute_q_parity(frame.data(), s.data() + cd::kQParityOffset);
}

// A random byte of those EDC and parity vouch for.
std::size_t random_covered_byte(const Codec& codec, std::mt19937& rng) {
    return codec.first_covered + rng() % (cd::kSectorSize - codec.first_covered);
}

void flip(Sector& s, std::size_t byte) {
    s[byte] ^= 0x5A;
}

// Whether a repair of `damaged` succeeds and gives back `original`.
testing::AssertionResult repairs_to(const Codec& codec, Sector damaged, const Sector& original) {
    if (!codec.repair(damaged.data())) return testing::AssertionFailure() << "repair failed";
    if (damaged != original) return testing::AssertionFailure() << "repaired to other bytes";
    return testing::AssertionSuccess();
}

class ParityCoded : public testing::TestWithParam<Codec> {
  protected:
    const Codec& codec = GetParam();
    std::mt19937 rng{2};
};

TEST_P(ParityCoded, RegenerationMatchesReferenceAndChecksGood) {
    for (int i = 0; i < 20; ++i) {
        Sector expected = codec.make(rng);
        ASSERT_TRUE(reference::codewords_hold(parity_view(codec, expected).data()));
        Sector s = expected;
        // Whatever the fields held before, regeneration rewrites them.
        for (std::size_t b = codec.edc_offset; b < cd::kSectorSize; ++b) {
            s[b] = static_cast<std::uint8_t>(rng());
        }
        codec.regenerate(s.data());
        ASSERT_EQ(s, expected) << "sector " << i;
        EXPECT_EQ(codec.check(s.data()), ecc::Check::good);
    }
}

TEST_P(ParityCoded, EveryFlippedBitIsFoundAndRepaired) {
    Sector original = codec.make(rng);
    for (std::size_t byte = codec.first_covered; byte < cd::kSectorSize; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            Sector s = original;
            s[byte] ^= static_cast<std::uint8_t>(1u << bit);
            ASSERT_EQ(codec.check(s.data()), ecc::Check::damaged) << byte << "." << bit;
            ASSERT_TRUE(repairs_to(codec, s, original)) << byte << "." << bit;
        }
    }
}

TEST_P(ParityCoded, FlippedBitsOnMoreSectors) {
    for (int i = 0; i < 50; ++i) {
        Sector original = codec.make(rng);
        Sector s = original;
        std::size_t byte = random_covered_byte(codec, rng);
        s[byte] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        EXPECT_EQ(codec.check(s.data()), ecc::Check::damaged) << byte;
        EXPECT_TRUE(repairs_to(codec, s, original)) << byte;
    }
}

// Bursts up to 64 bytes are always corrected: each plane then holds at most
// one wrong byte in any P column (or only Q parity bytes).
TEST_P(ParityCoded, BurstsAtEveryPlace) {
    Sector original = codec.make(rng);
    for (std::size_t length : {2u, 52u, 53u, 64u}) {
        for (std::size_t start = codec.first_covered; start + length <= cd::kSectorSize; ++start) {
            Sector s = original;
            for (std::size_t i = 0; i < length; ++i)
                s[start + i] ^= static_cast<std::uint8_t>(1 + rng() % 255);
            ASSERT_TRUE(repairs_to(codec, s, original)) << length << " at " << start;
        }
    }
}

TEST_P(ParityCoded, SixteenRandomBytes) {
    for (int i = 0; i < 200; ++i) {
        Sector original = codec.make(rng);
        Sector s = original;
        for (int k = 0; k < 16; ++k) {
            s[random_covered_byte(codec, rng)] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        }
        ASSERT_TRUE(repairs_to(codec, s, original)) << "sector " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ParityCoded, testing::Values(kMode1, kForm1), by_name);

// Damage done to a reference sector of the mode under test.
using Damage = std::function<void(const Codec&, Sector&)>;

// The bytes at `bytes` flipped, wherever the mode has them.
Damage flips(std::initializer_list<std::size_t> bytes) {
    return [places = std::vector<std::size_t>(bytes)](const Codec&, Sector& s) {
        for (std::size_t byte : places) flip(s, byte);
    };
}

// Each byte XORed with its own value.
Damage xors(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    return [changes = std::vector<std::pair<std::size_t, std::uint8_t>>(bytes)](const Codec&,
                                                                                Sector& s) {
        for (auto [byte, value] : changes) s[byte] ^= value;
    };
}

// 64 random bytes after the sync. Every way of peeling a plane takes a step
// wrongly in the odd plane, except one that takes a step at a time, the
// likeliest first: it leaves both planes with every codeword holding, and
// nothing for the search of the crossings.
const Damage kSixtyFourBytesPeeledAway = xors({
    {30, 0x6B},   {48, 0x06},   {85, 0xC4},   {145, 0x3E},  {233, 0x0C},  {254, 0x0A},
    {428, 0x0E},  {457, 0x97},  {505, 0x01},  {508, 0xB6},  {565, 0xEA},  {580, 0xAF},
    {589, 0xD4},  {625, 0x3D},  {632, 0x72},  {715, 0x12},  {716, 0x9D},  {718, 0xFB},
    {759, 0x12},  {837, 0xF5},  {865, 0xA1},  {874, 0x64},  {878, 0x08},  {892, 0xEF},
    {901, 0x9C},  {905, 0x77},  {941, 0xDE},  {983, 0xD5},  {1049, 0xAD}, {1128, 0x85},
    {1136, 0xAE}, {1146, 0xE2}, {1177, 0x7F}, {1216, 0xF5}, {1232, 0xB3}, {1272, 0xFB},
    {1327, 0xE7}, {1361, 0xBE}, {1392, 0x02}, {1399, 0x19}, {1462, 0x0E}, {1500, 0xEA},
    {1589, 0xDC}, {1681, 0xFE}, {1709, 0xF8}, {1739, 0xE5}, {1782, 0x64}, {1790, 0x5D},
    {1800, 0xB8}, {1924, 0x68}, {1927, 0xFF}, {1933, 0xA6}, {1958, 0x29}, {1959, 0xFE},
    {1977, 0x59}, {2003, 0x74}, {2019, 0x64}, {2069, 0xC9}, {2112, 0x91}, {2134, 0x60},
    {2260, 0xFA}, {2267, 0x0D}, {2323, 0xB1}, {2341, 0x4F},
});

// A symbol of a Q codeword: a crossing with P column `position` below 43,
// its parity from 43 on.
struct QSymbol {
    int plane;
    int q;
    int position;
};

// The bytes of the symbols flipped. Each row of them below is a closed
// pattern random damage leaves: every codeword through it holds two of its
// errors or more, so no codeword alone can point at one.
Damage q_symbols(std::initializer_list<QSymbol> symbols) {
    return [places = std::vector<QSymbol>(symbols)](const Codec&, Sector& s) {
        for (QSymbol at : places)
            flip(s, ecc::layout::byte_of(ecc::layout::q_word(at.q, at.position), at.plane));
    };
}

// Two P columns and two Q codewords, both with an error in their parity.
const Damage kSquareWithQParity =
    q_symbols({{1, 3, 12}, {1, 3, 40}, {1, 7, 12}, {1, 7, 40}, {1, 3, 43}, {1, 7, 44}});
// Three P columns and three Q codewords, one with an error in its parity.
const Damage kThreeByThreeWithQParity = q_symbols({{1, 13, 40},
                                                   {1, 10, 19},
                                                   {1, 1, 4},
                                                   {1, 1, 33},
                                                   {1, 10, 4},
                                                   {1, 1, 19},
                                                   {1, 13, 33},
                                                   {1, 10, 40},
                                                   {1, 13, 43}});
// Three P columns and three Q codewords with eight of their nine crossings.
const Damage kThreeByThreeSparse = q_symbols({{0, 11, 15},
                                              {0, 17, 35},
                                              {0, 17, 15},
                                              {0, 11, 33},
                                              {0, 11, 35},
                                              {0, 8, 15},
                                              {0, 17, 33},
                                              {0, 8, 44}});

// Flips the EDC, then makes the parity hold over it, as a writer that
// trusted wrong bytes would.
void wrong_edc_under_valid_parity(const Codec& codec, Sector& s) {
    flip(s, 700);
    reencode_parity_only(codec, s);
}

// One way of damaging a reference sector, and what check and repair must
// make of it.
struct CheckCase {
    std::string name;
    Damage damage;
    ecc::Check check;
    bool repaired;  // repair gives back the original; else it leaves the sector as it came
    const Codec* codec = nullptr;  // the mode it runs on
};

class CheckAndRepair : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckAndRepair, Sector) {
    const CheckCase& c = GetParam();
    const Codec& codec = *c.codec;
    std::mt19937 rng(5);
    Sector original = codec.make(rng);
    Sector s = original;
    c.damage(codec, s);
    EXPECT_EQ(codec.check(s.data()), c.check);
    Sector before = s;
    bool repaired = codec.repair(s.data());
    EXPECT_EQ(repaired, c.repaired || c.check == ecc::Check::good);
    // A failed repair leaves the buffer as it was; so does Form 1's of a
    // sector that checks good, whatever its header.
    EXPECT_EQ(s, repaired && c.repaired ? original : before);
}

// The rows that mean the same to both modes, then `own`, the mode's own; all
// of them to run on `codec`.
std::vector<CheckCase> rows_for(const Codec& codec, std::vector<CheckCase> own) {
    std::vector<CheckCase> rows = {
        {"good", flips({}), ecc::Check::good, true},
        {"sync_first_byte", flips({0}), ecc::Check::damaged, true},
        {"sync_whole", [](const Codec&, Sector& s) { std::memset(s.data(), 0x33, 12); },
         ecc::Check::damaged, true},
        {"user_data", flips({1000}), ecc::Check::damaged, true},
        {"edc", [](const Codec& codec, Sector& s) { flip(s, codec.edc_offset + 2); },
         ecc::Check::damaged, true},
        {"p_parity", flips({2100}), ecc::Check::damaged, true},
        {"q_parity_last", flips({2351}), ecc::Check::damaged, true},
        {"sync_and_data_and_parity", flips({5, 17, 1500, 2300}), ecc::Check::damaged, true},
        {"forty_bytes_spread",
         [](const Codec&, Sector& s) {
             for (std::size_t b = 30; b < 2340; b += 58) flip(s, b);
         },
         ecc::Check::damaged, true},
        {"edc_wrong_under_valid_parity", wrong_edc_under_valid_parity, ecc::Check::unrepairable,
         false},
        {"edc_wrong_under_valid_parity_and_sync_damaged",
         [](const Codec& codec, Sector& s) {
             wrong_edc_under_valid_parity(codec, s);
             flip(s, 3);
         },
         ecc::Check::unrepairable, false},
        {"square_with_q_parity", kSquareWithQParity, ecc::Check::damaged, true},
        {"three_by_three_with_q_parity", kThreeByThreeWithQParity, ecc::Check::damaged, true},
        {"three_by_three_sparse", kThreeByThreeSparse, ecc::Check::damaged, true},
        // The errors are found, and the sector they leave is refused by its
        // EDC: no other solution is taken in its place.
        {"three_by_three_over_wrong_edc",
         [](const Codec& codec, Sector& s) {
             wrong_edc_under_valid_parity(codec, s);
             kThreeByThreeSparse(codec, s);
         },
         ecc::Check::damaged, false},
        {"far_too_many_errors",
         [](const Codec& codec, Sector& s) {
             std::mt19937 rng(6);
             for (int i = 0; i < 600; ++i) flip(s, random_covered_byte(codec, rng));
         },
         ecc::Check::damaged, false},
    };
    rows.insert(rows.end(), own.begin(), own.end());
    for (CheckCase& row : rows) row.codec = &codec;
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Mode1, CheckAndRepair,
    testing::ValuesIn(rows_for(kMode1,
                               {
                                   {"header_minute", flips({12}), ecc::Check::damaged, true},
                                   {"mode_byte", flips({15}), ecc::Check::damaged, true},
                                   {"intermediate", flips({2070}), ecc::Check::damaged, true},
                                   {"sixty_four_bytes_peeled_away", kSixtyFourBytesPeeledAway,
                                    ecc::Check::damaged, true},
                                   {"zeros_wrong_under_valid_parity",
                                    [](const Codec& codec, Sector& s) {
                                        s[2072] = 0x01;
                                        reencode_parity_only(codec, s);
                                    },
                                    ecc::Check::unrepairable, false},
                                   // Every Q codeword through the column holds one of its errors.
                                   {"whole_p_column",
                                    [](const Codec&, Sector& s) {
                                        for (std::size_t b = 12; b < 2248; b += 86) flip(s, b);
                                    },
                                    ecc::Check::damaged, true},
                               })),
    by_name);

INSTANTIATE_TEST_SUITE_P(
    Form1, CheckAndRepair,
    testing::ValuesIn(
        rows_for(kForm1,
                 {
                     // Not the form's to judge or repair: the header stays as it came.
                     {"header_damaged", flips({13}), ecc::Check::good, false},
                     {"subheader_first_copy", flips({18}), ecc::Check::damaged, true},
                     {"subheader_both_copies", flips({18, 22}), ecc::Check::damaged, true},
                 })),
    by_name);

TEST(Edc, MatchesReference) {
    std::mt19937 rng(1);
    Sector s = mode1_sector(rng);
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 2063u, 2064u, 2352u}) {
        EXPECT_EQ(ecc::edc(s.data(), length), reference::edc(s.data(), length)) << length;
    }
}

// The parity is computed with the header taken as zero: any header will do.
TEST(Form1, HeaderIsOutsideTheParityAndTheEdc) {
    std::mt19937 rng(22);
    Sector s = form1_sector(rng);
    const std::uint8_t headers[][4] = {
        {0x00, 0x00, 0x00, 0x00}, {0x79, 0x59, 0x74, 0x02}, {0xFF, 0xFF, 0xFF, 0xFF}};
    for (const auto& header : headers) {
        std::memcpy(s.data() + cd::kHeaderOffset, header, 4);
        EXPECT_EQ(ecc::check_form1(s.data()), ecc::Check::good);
    }
}

TEST(Form2, EdcMatchesReference) {
    std::mt19937 rng(27);
    for (int i = 0; i < 20; ++i) {
        Sector expected = mode2_sector(rng, kForm2Video);
        Sector s = expected;
        std::memset(s.data() + ecc::kForm2EdcOffset, 0, 4);
        ecc::regenerate_form2(s.data());
        ASSERT_EQ(s, expected) << "sector " << i;
        EXPECT_TRUE(ecc::form2_has_edc(s.data()));
        EXPECT_EQ(ecc::check_form2(s.data()), ecc::Check::good);
    }
}

// Form 2 has no parity: check only tells what its EDC and sync say.
struct Form2Case {
    std::string name;
    bool edc_recorded;
    std::function<void(Sector&)> damage;
    ecc::Check check;
};

class Form2Check : public testing::TestWithParam<Form2Case> {};

TEST_P(Form2Check, Sector) {
    const Form2Case& c = GetParam();
    std::mt19937 rng(28);
    Sector s = mode2_sector(rng, kForm2Video);
    if (!c.edc_recorded) std::memset(s.data() + ecc::kForm2EdcOffset, 0, 4);
    c.damage(s);
    EXPECT_EQ(ecc::check_form2(s.data()), c.check);
}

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
    by_name);

TEST(Subheader, CopiesAndForm) {
    Sector s{};
    const std::uint8_t form1[4] = {0x01, 0x00, 0x08, 0x00};
    const std::uint8_t form2[4] = {0x01, 0x00, 0x64, 0x0F};
    std::memcpy(s.data() + 16, form1, 4);
    std::memcpy(s.data() + 20, form1, 4);
    EXPECT_EQ(ecc::read_subheader(s.data()), ecc::Subheader::form1);
    std::memcpy(s.data() + 16, form2, 4);
    std::memcpy(s.data() + 20, form2, 4);
    EXPECT_EQ(ecc::read_subheader(s.data()), ecc::Subheader::form2);
    s[23] ^= 0x01;
    EXPECT_EQ(ecc::read_subheader(s.data()), ecc::Subheader::disagrees);
}

}  // namespace
