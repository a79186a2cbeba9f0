// Repair told where the errors are by a drive's C2 pointers: the bit order
// of the pointers, damage that only the pointers make correctable, and
// pointers that are wrong, which may cost a repair but never give a wrong
// one. Mode 1 and Form 1 share the parity, so each row runs on both.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "cd/sector.h"
#include "ecc/c2.h"
#include "ecc/layout.h"
#include "ecc/linear_solve.h"
#include "ecc/mode1.h"
#include "ecc/mode2.h"

namespace {

using Sector = std::array<std::uint8_t, cd::kSectorSize>;
using ecc::C2Pointers;

// Byte i of the sector is bit 7 - i % 8 of pointer byte i / 8, as READ CD
// returns the C2 error pointers.
TEST(C2Pointers, MostSignificantBitFirst) {
    struct Row {
        std::size_t byte;
        std::size_t pointer_byte;
        std::uint8_t bits;
    } rows[] = {{0, 0, 0x80}, {7, 0, 0x01}, {8, 1, 0x80}, {9, 1, 0x40}, {2351, 293, 0x01}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.byte);
        C2Pointers pointers{};
        ecc::c2_flag(pointers.data(), row.byte);
        C2Pointers expected{};
        expected[row.pointer_byte] = row.bits;
        EXPECT_EQ(pointers, expected);
        EXPECT_TRUE(ecc::c2_flags(pointers.data(), row.byte));
        ecc::c2_clear(pointers.data(), row.byte);
        EXPECT_EQ(pointers, C2Pointers{});
    }
}

// Systems over GF(2^8) with one value open or none: rows of coefficients,
// then the right-hand side.
TEST(LinearSolve, OneOpenUnknown) {
    struct Row {
        const char* name;
        int equations, unknowns;
        std::vector<std::uint8_t> rows;
        bool solved;
        std::vector<std::uint8_t> solution, direction;
    } rows[] = {
        // x0 = 5, x1 = 7, and a check x0 + x1 = 2 that holds.
        {"fixed", 3, 2, {1, 0, 5, 0, 1, 7, 1, 1, 2}, true, {5, 7}, {0, 0}},
        // x0 + 3 x1 = 9 twice: x1 open, x0 = 9 + 3 x1.
        {"one open", 2, 2, {1, 3, 9, 1, 3, 9}, true, {9, 0}, {3, 1}},
        // The check x0 + x1 = 3 fails: 5 + 7 = 2.
        {"checks disagree", 3, 2, {1, 0, 5, 0, 1, 7, 1, 1, 3}, false, {}, {}},
        // x2 and x1 both free.
        {"two open", 1, 3, {1, 0, 0, 4}, false, {}, {}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> solution(static_cast<std::size_t>(row.unknowns));
        std::vector<std::uint8_t> direction(static_cast<std::size_t>(row.unknowns));
        bool solved = ecc::solve_with_one_open(row.rows.data(), row.unknowns + 1, row.equations,
                                               row.unknowns, 0, solution.data(), direction.data());
        ASSERT_EQ(solved, row.solved);
        if (!solved) continue;
        EXPECT_EQ(solution, row.solution);
        EXPECT_EQ(direction, row.direction);
    }
}

// Systems with more unknowns than equations fix, searched for the solution
// with the fewest nonzero unknowns.
TEST(LinearSolve, Sparsest) {
    struct Row {
        const char* name;
        int equations, unknowns;
        std::vector<std::uint8_t> rows;
        bool consistent;
        int weight;
        bool tied;
        std::vector<std::uint8_t> solution;
    } rows[] = {
        // x0 + x1 + x2 = 5 and x0 + 2 x1 + 4 x2 = 10: x1 = 5 alone, while
        // every solution without x1 needs both others.
        {"one nonzero", 2, 3, {1, 1, 1, 5, 1, 2, 4, 10}, true, 1, false, {0, 5, 0}},
        // x0 + x1 = 3: x0 = 3 or x1 = 3, as sparse as each other, and room
        // for one.
        {"two as sparse", 1, 2, {1, 1, 3}, true, 1, true, {}},
        {"checks disagree", 2, 2, {1, 0, 1, 1, 0, 2}, false, -1, false, {}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> solution(static_cast<std::size_t>(row.unknowns));
        ecc::Sparsest found = ecc::solve_sparsest(row.rows.data(), row.unknowns + 1, row.equations,
                                                  row.unknowns, 16, nullptr, 1, solution.data());
        EXPECT_EQ(found.consistent, row.consistent);
        EXPECT_EQ(found.weight, row.weight);
        EXPECT_EQ(found.tied, row.tied);
        if (!row.solution.empty()) {
            EXPECT_EQ(solution, row.solution);
        }
    }
}

struct Codec {
    const char* name;
    bool form1;
    std::size_t first_covered;
};
constexpr Codec kMode1{"Mode1", false, cd::kHeaderOffset};
constexpr Codec kForm1{"Form1", true, 16};

Sector make_sector(const Codec& codec, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Sector s{};
    std::memcpy(s.data(), cd::kSyncPattern, cd::kSyncSize);
    for (std::size_t i = cd::kHeaderOffset; i < cd::kSectorSize; ++i)
        s[i] = static_cast<std::uint8_t>(rng());
    if (codec.form1) {
        s[cd::kModeOffset] = ecc::kModeTwo;
        const std::uint8_t subheader[4] = {0x01, 0x03, 0x08, 0x00};
        std::memcpy(s.data() + 16, subheader, 4);
        std::memcpy(s.data() + 20, subheader, 4);
        ecc::regenerate_form1(s.data());
    } else {
        s[cd::kModeOffset] = cd::kModeOne;
        ecc::regenerate_mode1(s.data());
    }
    return s;
}

// The byte of word `word` of plane `plane`.
constexpr std::size_t byte_at(int word, int plane) {
    return ecc::layout::byte_of(word, plane);
}
std::vector<std::size_t> p_codeword(int column, int plane, std::initializer_list<int> rows) {
    std::vector<std::size_t> bytes;
    for (int row : rows) bytes.push_back(byte_at(ecc::layout::p_word(column, row), plane));
    return bytes;
}
std::vector<std::size_t> q_codeword(int q, int plane, std::initializer_list<int> positions) {
    std::vector<std::size_t> bytes;
    for (int position : positions)
        bytes.push_back(byte_at(ecc::layout::q_word(q, position), plane));
    return bytes;
}
std::vector<std::size_t> span(std::size_t from, std::size_t length) {
    std::vector<std::size_t> bytes;
    for (std::size_t i = from; i < from + length; ++i) bytes.push_back(i);
    return bytes;
}
std::vector<std::size_t> operator+(std::vector<std::size_t> a, const std::vector<std::size_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Seven of the nine words where P columns 4, 5 and 6 cross the Q codewords
// through rows 10, 11 and 12 of column 4 (plane 0): three errors in most of
// the six codewords, more than any of them corrects alone.
std::vector<std::size_t> grid_of_seven() {
    std::vector<std::size_t> bytes;
    int kept = 0;
    for (int column = 4; column <= 6; ++column) {
        for (int q : {6, 7, 8}) {
            int row = (column + q) % ecc::layout::kRows;
            if (++kept == 2 || kept == 9) continue;
            bytes.push_back(byte_at(ecc::layout::p_word(column, row), 0));
        }
    }
    return bytes;
}

enum class Expect { exact, given_up };

struct ErasureCase {
    const char* name;
    std::vector<std::size_t> damaged;  // each byte changed
    std::vector<std::size_t> flagged;  // by the pointers
    Expect expect;
    bool with_pointers = true;
};

std::ostream& operator<<(std::ostream& os, const ErasureCase& c) {
    return os << c.name;
}

const std::vector<ErasureCase> kErasureCases = {
    {"two in a P codeword", p_codeword(5, 0, {3, 17}), p_codeword(5, 0, {3, 17}), Expect::exact},
    {"two in a Q codeword, one of them parity", q_codeword(9, 1, {20, 44}),
     q_codeword(9, 1, {20, 44}), Expect::exact},
    // Three errors in one P codeword, whose crossing Q codewords each have
    // one: flagged or not, the Q codewords correct them.
    {"three in a P codeword", p_codeword(30, 1, {0, 12, 25}), {}, Expect::exact, false},
    {"grid of seven, flagged", grid_of_seven(), grid_of_seven(), Expect::exact},
    {"grid of seven, no pointers", grid_of_seven(), {}, Expect::exact, false},
    // 128 words of each plane: every P and Q codeword with three or more.
    {"burst of 256, flagged", span(600, 256), span(600, 256), Expect::exact},
    {"burst of 256 over the last rows and the Q parity, flagged", span(2096, 256), span(2096, 256),
     Expect::exact},
    {"burst of 256, no pointers", span(600, 256), {}, Expect::given_up, false},
    // Flags on good bytes only: the damage elsewhere is found without them.
    {"pointers on good bytes only", span(40, 6) + span(1500, 4), span(700, 60), Expect::exact},
    // The burst flagged but two of its bytes, and good bytes flagged: the
    // flags explain no plane, so nothing is repaired.
    {"burst with two bytes unflagged", span(600, 256), span(600, 100) + span(702, 154),
     Expect::given_up},
    // More flags than the checks of a plane can fix.
    {"every byte flagged", span(600, 256), span(16, 2336), Expect::given_up},
};

class Erasures : public testing::TestWithParam<std::tuple<Codec, ErasureCase>> {};

TEST_P(Erasures, Repair) {
    const auto& [codec, row] = GetParam();
    Sector original = make_sector(codec, 7);
    Sector damaged = original;
    for (std::size_t byte : row.damaged) damaged[byte] ^= 0xA5;
    C2Pointers pointers{};
    for (std::size_t byte : row.flagged) ecc::c2_flag(pointers.data(), byte);
    const std::uint8_t* given = row.with_pointers ? pointers.data() : nullptr;
    Sector repaired = damaged;
    ecc::Repair repair = codec.form1 ? ecc::try_repair_form1(repaired.data(), given)
                                     : ecc::try_repair_mode1(repaired.data(), given);
    if (row.expect == Expect::exact) {
        EXPECT_EQ(repair, ecc::Repair::repaired);
        EXPECT_TRUE(repaired == original);
    } else {
        EXPECT_NE(repair, ecc::Repair::repaired);
        EXPECT_TRUE(repaired == damaged);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Erasures,
                         testing::Combine(testing::Values(kMode1, kForm1),
                                          testing::ValuesIn(kErasureCases)),
                         [](const auto& info) {
                             std::string name = std::string(std::get<0>(info.param).name) + "_" +
                                                std::get<1>(info.param).name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// Pointers a drive got wrong on sector after sector: good bytes flagged at
// random and bad ones left out, over damage of every size. A repair may be
// given up; one that is made gives back the sector.
TEST(WrongPointers, NeverAWrongRepair) {
    std::mt19937 rng(11);
    for (const Codec& codec : {kMode1, kForm1}) {
        for (int trial = 0; trial < 60; ++trial) {
            SCOPED_TRACE(std::string(codec.name) + " trial " + std::to_string(trial));
            Sector original = make_sector(codec, 100 + static_cast<std::uint32_t>(trial));
            Sector damaged = original;
            C2Pointers pointers{};
            std::size_t covered = cd::kSectorSize - codec.first_covered;
            int bad = 1 << (trial % 9);  // 1 to 256 bytes
            std::size_t start =
                codec.first_covered + rng() % (covered - static_cast<std::size_t>(bad));
            for (int i = 0; i < bad; ++i) {
                std::size_t byte = trial % 2 ? start + static_cast<std::size_t>(i)
                                             : codec.first_covered + rng() % covered;
                damaged[byte] ^= static_cast<std::uint8_t>(1 + rng() % 255);
                if (rng() % 8 != 0) ecc::c2_flag(pointers.data(), byte);
            }
            for (int i = 0; i < 24; ++i)
                ecc::c2_flag(pointers.data(), codec.first_covered + rng() % covered);
            Sector repaired = damaged;
            ecc::Repair repair = codec.form1
                                     ? ecc::try_repair_form1(repaired.data(), pointers.data())
                                     : ecc::try_repair_mode1(repaired.data(), pointers.data());
            if (repair == ecc::Repair::repaired) {
                EXPECT_TRUE(repaired == original);
            } else {
                EXPECT_TRUE(repaired == damaged);
            }
        }
    }
}

}  // namespace
