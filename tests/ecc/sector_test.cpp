// Sectors in their place on a disc: the address restored, the form told,
// and several reads of one sector merged.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cd/sector.h"
#include "ecc/sector.h"
#include "tests/ecc/reference_encoder.h"

namespace {

using Sector = std::array<std::uint8_t, cd::kSectorSize>;
using ecc::Form;
using ecc::TrackMode;
using ecc::Verdict;

constexpr std::int32_t kAddress = 4321;  // 00:59:21 + 150 frames: 01:00:21

// Sync and the header of `address` (BCD of address + 150) and `mode`.
void put_header(Sector& s, std::int32_t address, std::uint8_t mode) {
    // The sync pattern goes in first so that bytes 0 to 11 match a real read before the header and
    // data are built after it.
    std::memcpy(s.data(), cd::kSyncPattern, cd::kSyncSize);
    // The header carries the address plus 150 frames, so `a` is what gets encoded; kAddress gives
    // a = 4471.
    std::int32_t a = address + 150;
    // This packs two decimal digits into one byte's nibbles, for example 59 becomes 5*16+9 = 0x59;
    // it is only meaningful for v below 100.
    auto bcd = [](std::int32_t v) { return static_cast<std::uint8_t>(v / 10 * 16 + v % 10); };
    // Minutes are a/4500 because there are 75 frames a second and 60 seconds a minute; for a =
    // 4471 this gives 0, then 4471/75 = 59 gives 0x59 seconds, and 4471%75 = 46 gives 0x46 frames.
    s[12] = bcd(a / 4500);
    s[13] = bcd(a / 75 % 60);
    s[14] = bcd(a % 75);
    // Mode 0, 1 or 2 goes in byte 15, which decides what the repair under test treats as user data
    // and parity.
    s[15] = mode;
}

// A fixed seed makes every call with the same address and seed produce identical bytes, so a fresh
// call can serve as the expected result. Bytes 16 to 2063 are the 2048 data bytes, and the
// reference encoder then fills the EDC, the zeros and the P and Q parity behind them.
Sector mode1_sector(std::int32_t address, std::uint32_t seed = 31) {
    std::mt19937 rng(seed);
    Sector s{};
    put_header(s, address, 1);
    for (std::size_t i = 16; i < 2064; ++i) s[i] = static_cast<std::uint8_t>(rng());
    reference::encode_mode1(s.data());
    return s;
}

// The array starts zeroed, so a Form 2 sector built with edc false keeps an all-zero EDC field at
// 2348; the form2_without_edc case relies on this.
Sector mode2_sector(std::int32_t address, std::uint8_t submode, bool edc = true) {
    std::mt19937 rng(32);
    Sector s{};
    put_header(s, address, 2);
    // Only the submode byte differs between sectors built here; the same four bytes are written
    // twice, at 16 and at 20.
    const std::uint8_t subheader[4] = {0x01, 0x02, submode, 0x00};
    std::memcpy(s.data() + 16, subheader, 4);
    std::memcpy(s.data() + 20, subheader, 4);
    // Bit 0x20 of the submode selects Form 2: form1() passes 0x08, where the bit is clear, and
    // form2() passes 0x24, where it is set. Random data then runs to 2071 for Form 1 and to 2347
    // for Form 2.
    bool form2 = (submode & 0x20) != 0;
    for (std::size_t i = 24; i < (form2 ? 2348u : 2072u); ++i)
        s[i] = static_cast<std::uint8_t>(rng());
    // Form 2 gets only an EDC, and only when asked; Form 1 always gets its EDC and its P and Q
    // parity.
    if (form2 && edc) reference::encode_form2(s.data());
    if (!form2) reference::encode_form1(s.data());
    return s;
}

// The fixed seed and address make repeated calls equal byte for byte, which
// Form1HeaderComesFromTheAddress relies on.
Sector form1() {
    return mode2_sector(kAddress, 0x08);
}
Sector form2() {
    return mode2_sector(kAddress, 0x24);
}

// Everything after the header stays zero; the table expects such a sector to pass as good with
// Form::mode0.
Sector mode0_sector() {
    Sector s{};
    put_header(s, kAddress, 0);
    return s;
}

// XOR with a nonzero `with` changes every byte in the range, and applying the same call twice
// restores it. Nothing checks that first + count stays within the 2352 bytes.
void spoil(Sector& s, std::size_t first, std::size_t count, std::uint8_t with = 0xA5) {
    for (std::size_t i = first; i < first + count; ++i) s[i] ^= with;
}

// `count` bytes at random places of bytes `first` to 2351.
void spoil_random(Sector& s, int count, std::size_t first, std::uint32_t seed) {
    // Shuffling every position from `first` on and taking the first `count` picks distinct bytes,
    // so no byte is flipped twice and undone. `count` must not exceed 2352 - first.
    std::mt19937 rng(seed);
    std::vector<std::size_t> places;
    for (std::size_t i = first; i < cd::kSectorSize; ++i) places.push_back(i);
    std::shuffle(places.begin(), places.end(), rng);
    for (int i = 0; i < count; ++i) s[places[static_cast<std::size_t>(i)]] ^= 0x3C;
}

// Each table row builds a sector, damages a copy of it, and states the verdict and form that
// repair_sector must report.
struct SectorCase {
    std::string name;
    TrackMode mode;
    std::function<Sector()> original;
    std::function<void(Sector&)> damage;
    Verdict verdict;
    Form form;
    // After the repair the sector is the original (else it is left as it came).
    bool restored;
};

std::ostream& operator<<(std::ostream& os, const SectorCase& c) {
    return os << c.name;
}

class RepairSector : public testing::TestWithParam<SectorCase> {};

// The sector is copied after the damage so the test can check that a failed repair left every byte
// exactly as it came.
TEST_P(RepairSector, AtItsAddress) {
    const SectorCase& c = GetParam();
    Sector original = c.original();
    Sector s = original;
    c.damage(s);
    Sector before = s;
    // The repair runs in place on `s` and is always given kAddress, so sectors built for kAddress
    // + 1 are checked against the wrong place on purpose.
    ecc::Outcome outcome = ecc::repair_sector(s.data(), kAddress, c.mode);
    EXPECT_EQ(outcome.verdict, c.verdict);
    EXPECT_EQ(outcome.form, c.form);
    EXPECT_EQ(s, c.restored ? original : before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RepairSector,
    testing::
        Values(
            SectorCase{"mode1_good", TrackMode::mode1, [] { return mode1_sector(kAddress); },
                       [](Sector&) {}, Verdict::good, Form::mode1, true},
            SectorCase{"mode1_sync_and_header_zeroed", TrackMode::mode1,
                       [] { return mode1_sector(kAddress); },
                       [](Sector& s) { std::memset(s.data(), 0, 16); }, Verdict::repaired,
                       Form::mode1, true},
            SectorCase{"mode1_header_and_a_burst", TrackMode::mode1,
                       [] { return mode1_sector(kAddress); }, [](Sector& s) { spoil(s, 8, 60); },
                       Verdict::repaired, Form::mode1, true},
            SectorCase{
                "mode1_fifty_random_bytes", TrackMode::mode1, [] { return mode1_sector(kAddress); },
                [](Sector& s) { spoil_random(s, 50, 0, 1); }, Verdict::repaired, Form::mode1, true},
            // A good sector of the next place: its header is under the parity.
            SectorCase{"mode1_of_another_address", TrackMode::mode1,
                       [] { return mode1_sector(kAddress + 1); }, [](Sector&) {},
                       Verdict::uncorrectable, Form::mode1, false},
            SectorCase{"mode1_of_another_address_damaged", TrackMode::mode1,
                       [] { return mode1_sector(kAddress + 1); },
                       [](Sector& s) { spoil(s, 500, 9); }, Verdict::uncorrectable, Form::mode1,
                       false},
            SectorCase{"mode1_zeroed", TrackMode::mode1, [] { return mode1_sector(kAddress); },
                       [](Sector& s) { s.fill(0); }, Verdict::uncorrectable, Form::blank, false},
            SectorCase{"mode1_user_data_zeroed", TrackMode::mode1,
                       [] { return mode1_sector(kAddress); },
                       [](Sector& s) { std::memset(s.data() + 16, 0, 2048); },
                       Verdict::uncorrectable, Form::mode1, false},
            SectorCase{"mode1_four_hundred_random_bytes", TrackMode::mode1,
                       [] { return mode1_sector(kAddress); },
                       [](Sector& s) { spoil_random(s, 400, 12, 2); }, Verdict::uncorrectable,
                       Form::mode1, false},
            SectorCase{"mode0", TrackMode::mode1, mode0_sector, [](Sector&) {}, Verdict::good,
                       Form::mode0, true},
            SectorCase{"form1_good", TrackMode::mode2, form1, [](Sector&) {}, Verdict::good,
                       Form::form1, true},
            SectorCase{"form1_header_minute", TrackMode::mode2, form1,
                       [](Sector& s) { spoil(s, 12, 1); }, Verdict::repaired, Form::form1, true},
            SectorCase{"form1_sync_zeroed", TrackMode::mode2, form1,
                       [](Sector& s) { std::memset(s.data(), 0, 12); }, Verdict::repaired,
                       Form::form1, true},
            SectorCase{"form1_one_subheader_copy", TrackMode::mode2, form1,
                       [](Sector& s) { spoil(s, 16, 4); }, Verdict::repaired, Form::form1, true},
            SectorCase{"form1_fifty_random_bytes", TrackMode::mode2, form1,
                       [](Sector& s) { spoil_random(s, 50, 0, 3); }, Verdict::repaired, Form::form1,
                       true},
            SectorCase{"form1_burst_of_sixty_four", TrackMode::mode2, form1,
                       [](Sector& s) { spoil(s, 1200, 64); }, Verdict::repaired, Form::form1, true},
            SectorCase{"form1_four_hundred_random_bytes", TrackMode::mode2, form1,
                       [](Sector& s) { spoil_random(s, 400, 24, 4); }, Verdict::uncorrectable,
                       Form::form1, false},
            SectorCase{"form2_good", TrackMode::mode2, form2, [](Sector&) {}, Verdict::good,
                       Form::form2, true},
            SectorCase{"form2_without_edc", TrackMode::mode2,
                       [] { return mode2_sector(kAddress, 0x24, false); }, [](Sector&) {},
                       Verdict::unchecked, Form::form2, true},
            SectorCase{"form2_header_frame", TrackMode::mode2, form2,
                       [](Sector& s) { spoil(s, 14, 1); }, Verdict::repaired, Form::form2, true},
            SectorCase{"form2_second_subheader_copy", TrackMode::mode2, form2,
                       [](Sector& s) { spoil(s, 22, 1); }, Verdict::repaired, Form::form2, true},
            SectorCase{"form2_first_subheader_copy", TrackMode::mode2, form2,
                       [](Sector& s) { spoil(s, 17, 2); }, Verdict::repaired, Form::form2, true},
            SectorCase{"form2_user_data", TrackMode::mode2, form2,
                       [](Sector& s) { spoil(s, 1000, 1); }, Verdict::uncorrectable, Form::form2,
                       false},
            // Every byte zero: the sector was never read, though zeros would
            // pass for a Form 1 sector of zero user data.
            SectorCase{"mode2_zeroed", TrackMode::mode2, form1, [](Sector& s) { s.fill(0); },
                       Verdict::uncorrectable, Form::blank, false},
            SectorCase{"mode2_both_subheader_copies_and_data", TrackMode::mode2, form2,
                       [](Sector& s) {
                           // Bytes 17 and 22 hit the first and second subheader copies in
                           // different places, so the two copies disagree. The data byte at 900
                           // then breaks the Form 2 EDC, and without parity the form cannot be
                           // told apart, which is reported as Form::mode2.
                           spoil(s, 17, 1);
                           spoil(s, 22, 1);
                           spoil(s, 900, 1);
                       },
                       Verdict::uncorrectable, Form::mode2, false}),
    [](const testing::TestParamInfo<SectorCase>& info) { return info.param.name; });

// A Mode 2 header is protected by nothing: a Form 1 sector whose header
// names another address gets the one of its place.
TEST(RepairSector, Form1HeaderComesFromTheAddress) {
    // Byte 14 is the frame byte, 0x46 for kAddress, so 0x22 names another address; the repair must
    // write back the header derived from kAddress.
    Sector s = form1();
    s[14] = 0x22;
    ASSERT_EQ(ecc::repair_sector(s.data(), kAddress, TrackMode::mode2).verdict, Verdict::repaired);
    EXPECT_EQ(s, form1());
}

// Each read is a fresh copy of the original damaged by one entry of `damage`; `source` is the
// index of the read the merge took whole, or -1 when bytes were combined.
struct MergeCase {
    std::string name;
    TrackMode mode;
    std::function<Sector()> original;
    std::vector<std::function<void(Sector&)>> damage;  // one a read
    Verdict verdict;
    int source;     // the read taken, -1 for the majority
    bool restored;  // the result is the original (else the first read)
};

std::ostream& operator<<(std::ostream& os, const MergeCase& c) {
    return os << c.name;
}

class MergeSector : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeSector, Reads) {
    const MergeCase& c = GetParam();
    Sector original = c.original();
    // All the reads are stored before any pointer is taken, because push_back may reallocate the
    // vector and move earlier sectors.
    std::vector<Sector> reads;
    std::vector<const std::uint8_t*> pointers;
    for (const auto& damage : c.damage) {
        reads.push_back(original);
        damage(reads.back());
    }
    for (const Sector& read : reads) pointers.push_back(read.data());
    Sector out{};
    // The value -2 is neither a read index nor the majority marker -1, so the test can see whether
    // merge_sector set `source`.
    int source = -2;
    // The result goes to `out`, while the reads themselves are only read; when the merge fails,
    // `out` must equal the first read.
    ecc::Outcome outcome = ecc::merge_sector(pointers.data(), static_cast<int>(pointers.size()),
                                             kAddress, c.mode, out.data(), source);
    EXPECT_EQ(outcome.verdict, c.verdict);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(out, c.restored ? original : reads[0]);
}

// Each alone is far beyond repair; where one is damaged the other is not.
void first_half_of_damage(Sector& s) {
    // This flips every 7th byte from 12 on (12, 19, 26, ...), about 334 bytes in all. The second
    // function starts at 15, and since 12 + 7i and 15 + 7j never meet, no byte is damaged in both
    // reads.
    for (std::size_t i = 12; i < cd::kSectorSize; i += 7) s[i] ^= 0x81;
}
void second_half_of_damage(Sector& s) {
    // It uses a different mask, 0x18, and positions 15, 22, 29, ..., which interleave with those
    // of first_half_of_damage.
    for (std::size_t i = 15; i < cd::kSectorSize; i += 7) s[i] ^= 0x18;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MergeSector,
    testing::Values(
        MergeCase{"first_good",
                  TrackMode::mode1,
                  [] { return mode1_sector(kAddress); },
                  {[](Sector&) {}, [](Sector& s) { spoil(s, 100, 3); }},
                  Verdict::good,
                  0,
                  true},
        MergeCase{"second_good",
                  TrackMode::mode1,
                  [] { return mode1_sector(kAddress); },
                  {[](Sector& s) { s.fill(0); }, [](Sector&) {}},
                  Verdict::repaired,
                  1,
                  true},
        MergeCase{"each_repairable_alone",
                  TrackMode::mode1,
                  [] { return mode1_sector(kAddress); },
                  {[](Sector& s) { spoil(s, 300, 20); }, [](Sector& s) { spoil(s, 900, 20); }},
                  Verdict::repaired,
                  -1,
                  true},
        MergeCase{"mode1_damaged_differently",
                  TrackMode::mode1,
                  [] { return mode1_sector(kAddress); },
                  {first_half_of_damage, second_half_of_damage},
                  Verdict::repaired,
                  -1,
                  true},
        MergeCase{"form1_damaged_differently",
                  TrackMode::mode2,
                  form1,
                  {first_half_of_damage, second_half_of_damage},
                  Verdict::repaired,
                  -1,
                  true},
        MergeCase{"majority_of_three",
                  TrackMode::mode2,
                  form2,
                  {[](Sector& s) { spoil(s, 30, 500); }, [](Sector& s) { spoil(s, 1000, 500); },
                   [](Sector& s) { spoil(s, 1700, 500); }},
                  Verdict::repaired,
                  -1,
                  true},
        MergeCase{"all_zeroed",
                  TrackMode::mode2,
                  form1,
                  {[](Sector& s) { s.fill(0); }, [](Sector& s) { s.fill(0); }},
                  Verdict::uncorrectable,
                  0,
                  false},
        // Found by fuzzing: a later read as it was written is taken as it
        // is, and the merge says repaired (the first read was not good).
        MergeCase{"form1_second_untouched",
                  TrackMode::mode2,
                  form1,
                  {[](Sector& s) {
                       // This flips the low bit of 11 bytes at ((4 + 5k) * 256 + 0x22) mod 2352:
                       // for k = 0 byte 1058, for k = 1 byte 2338, and for k = 2, 3618 mod 2352 =
                       // 1266.
                       for (std::size_t k = 0; k < 11; ++k)
                           s[((4 + 5 * k) << 8 | 0x22) % 2352] ^= 1;
                   },
                   [](Sector&) {}},
                  Verdict::repaired,
                  1,
                  true},
        MergeCase{"same_damage_in_both",
                  TrackMode::mode1,
                  [] { return mode1_sector(kAddress); },
                  {first_half_of_damage, first_half_of_damage},
                  Verdict::uncorrectable,
                  0,
                  false}),
    [](const testing::TestParamInfo<MergeCase>& info) { return info.param.name; });

// Damage beyond every decoder is given up at once, the bytes left as they
// were; damage at the edge of what the decoders correct is still repaired.
struct HopelessCase {
    // Each row pairs a damage with the verdict and states whether the outcome must be flagged
    // hopeless, which means the repair gave up without attempting full correction.
    std::string name;
    TrackMode mode;
    std::function<Sector()> original;
    std::function<void(Sector&)> damage;
    Verdict verdict;
    // This must be true only for the rows whose verdict is uncorrectable; all the repaired rows
    // expect false.
    bool hopeless;
};

std::ostream& operator<<(std::ostream& os, const HopelessCase& c) {
    return os << c.name;
}

class Hopeless : public testing::TestWithParam<HopelessCase> {};

// The expected bytes depend on the verdict alone: the original when repaired, otherwise the
// damaged copy left untouched.
TEST_P(Hopeless, Sector) {
    const HopelessCase& c = GetParam();
    Sector original = c.original();
    Sector damaged = original;
    c.damage(damaged);
    Sector s = damaged;
    ecc::Outcome outcome = ecc::repair_sector(s.data(), kAddress, c.mode);
    EXPECT_EQ(outcome.verdict, c.verdict);
    EXPECT_EQ(outcome.hopeless, c.hopeless);
    EXPECT_EQ(s, c.verdict == Verdict::repaired ? original : damaged);
}

// Random bytes after the header (Mode 2: after the subheader).
void random_after(Sector& s, std::size_t first) {
    // Overwriting with a fixed seed, rather than XOR, means a byte may by chance keep its original
    // value. The pattern is identical on every run.
    std::mt19937 rng(77);
    for (std::size_t i = first; i < cd::kSectorSize; ++i) s[i] = static_cast<std::uint8_t>(rng());
}

// Row `row` of the parity's matrix: one word of each of its 43 columns, in
// both planes, so every P codeword fails with one error.
constexpr std::size_t row_start(std::size_t row) {
    // The words of P vector Np are 43 * Mp + Np, so row Mp is words 43 * Mp to 43 * Mp + 42. That
    // is 86 bytes from 12 + 86 * Mp: row 9 spans 786 to 871, and row_start(6) = 528, where 172
    // bytes cover rows 6 and 7.
    return 12 + 86 * row;
}

// The cases run from damage that every decoder must give up on to damage that the single-error and
// erasure steps must still correct.
INSTANTIATE_TEST_SUITE_P(
    Table, Hopeless,
    testing::Values(
        HopelessCase{"mode1_random_bytes", TrackMode::mode1, [] { return mode1_sector(kAddress); },
                     [](Sector& s) { random_after(s, 16); }, Verdict::uncorrectable, true},
        HopelessCase{"form1_random_bytes", TrackMode::mode2, form1,
                     [](Sector& s) { random_after(s, 24); }, Verdict::uncorrectable, true},
        // Two errors in every column of both planes: 86 changes a plane at
        // the least, beyond the 72 any decoder makes.
        HopelessCase{"two_rows", TrackMode::mode1, [] { return mode1_sector(kAddress); },
                     [](Sector& s) { spoil(s, row_start(6), 2 * 86); }, Verdict::uncorrectable,
                     true},
        // Every codeword of both planes fails, each P codeword with the one
        // error its single-error step corrects.
        HopelessCase{"one_row", TrackMode::mode1, [] { return mode1_sector(kAddress); },
                     [](Sector& s) { spoil(s, row_start(9), 86); }, Verdict::repaired, false},
        HopelessCase{"form1_one_row", TrackMode::mode2, form1,
                     [](Sector& s) { spoil(s, row_start(3), 86); }, Verdict::repaired, false},
        // Pairs of errors in codewords, found by the erasure search.
        HopelessCase{"burst_of_100", TrackMode::mode1, [] { return mode1_sector(kAddress); },
                     [](Sector& s) { spoil(s, 900, 100); }, Verdict::repaired, false},
        HopelessCase{"random_48", TrackMode::mode1, [] { return mode1_sector(kAddress); },
                     [](Sector& s) { spoil_random(s, 48, 16, 5); }, Verdict::repaired, false}),
    [](const testing::TestParamInfo<HopelessCase>& info) { return info.param.name; });

}  // namespace
