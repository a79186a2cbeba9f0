#include "ecc/erasures.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ecc/c2.h"
#include "ecc/codeword.h"
#include "ecc/gf256.h"
#include "ecc/linear_solve.h"

namespace ecc {
namespace {

using layout::kPCount;
using layout::kQCount;

constexpr int kCodewords = kPCount + kQCount;

// The codewords in one numbering, P columns first; each has two equations.
int p_codeword(int column) {
    return column;
}
int q_codeword(int q) {
    return kPCount + q;
}

Syndrome syndrome_of(const Syndromes& syndromes, int plane, int codeword) {
    return codeword < kPCount ? syndromes.p[plane][codeword]
                              : syndromes.q[plane][codeword - kPCount];
}

// Where a word sits: codeword and weight of its place, for the P and the Q
// codeword through it (no P codeword for Q parity).
struct Term {
    int codeword = -1;
    std::uint8_t weight = 0;
};

std::array<Term, 2> terms_of(int word) {
    layout::Place place = layout::place_of(word);
    std::array<Term, 2> terms;
    if (place.p >= 0)
        terms[0] = {p_codeword(place.p), gf::exp(layout::kPLength - 1 - place.p_position)};
    terms[1] = {q_codeword(place.q), gf::exp(layout::kQLength - 1 - place.q_position)};
    return terms;
}

}  // namespace

int flagged_words(const std::uint8_t* pointers, int plane, int* words) {
    int count = 0;
    for (int word = 0; word < layout::kPlaneWords; ++word) {
        if (c2_flags(pointers, layout::byte_of(word, plane))) words[count++] = word;
    }
    return count;
}

int add_located_errors(const Syndromes& syndromes, int plane, int* words, int count) {
    std::array<bool, kCodewords> suspected{};
    for (int i = 0; i < count; ++i) {
        for (const Term& term : terms_of(words[i])) {
            if (term.codeword >= 0) suspected[static_cast<std::size_t>(term.codeword)] = true;
        }
    }
    std::array<bool, layout::kPlaneWords> taken{};
    for (int i = 0; i < count; ++i) taken[static_cast<std::size_t>(words[i])] = true;
    for (int k = 0; k < kCodewords; ++k) {
        Syndrome s = syndrome_of(syndromes, plane, k);
        if (s.holds() || suspected[static_cast<std::size_t>(k)]) continue;
        bool is_p = k < kPCount;
        int length = is_p ? layout::kPLength : layout::kQLength;
        int position = codeword::locate(s, length);
        if (position < 0) continue;
        int word = is_p ? layout::p_word(k, position) : layout::q_word(k - kPCount, position);
        if (taken[static_cast<std::size_t>(word)]) continue;
        taken[static_cast<std::size_t>(word)] = true;
        words[count++] = word;
    }
    return count;
}

bool solve_erasures(const Syndromes& syndromes, int plane, const int* words, int count,
                    ErasureSolution& solution) {
    if (count == 0 || count > kMostErasures) return false;
    // The equations of the codewords that hold a place or fail; the others
    // say 0 = 0.
    std::array<int, kCodewords> row_of;
    row_of.fill(-1);
    int codewords = 0;
    for (int i = 0; i < count; ++i) {
        for (const Term& term : terms_of(words[i])) {
            if (term.codeword >= 0 && row_of[static_cast<std::size_t>(term.codeword)] < 0)
                row_of[static_cast<std::size_t>(term.codeword)] = 2 * codewords++;
        }
    }
    for (int k = 0; k < kCodewords; ++k) {
        if (!syndrome_of(syndromes, plane, k).holds() && row_of[static_cast<std::size_t>(k)] < 0)
            return false;
    }
    const int equations = 2 * codewords;
    if (equations - count < kMinErasureChecks) return false;
    const int stride = count + 1;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(equations * stride));
    auto at = [&](int row, int column) -> std::uint8_t& {
        return rows[static_cast<std::size_t>(row * stride + column)];
    };
    for (int k = 0; k < kCodewords; ++k) {
        int row = row_of[static_cast<std::size_t>(k)];
        if (row < 0) continue;
        Syndrome s = syndrome_of(syndromes, plane, k);
        at(row, count) = s.s0;
        at(row + 1, count) = s.s1;
    }
    for (int i = 0; i < count; ++i) {
        for (const Term& term : terms_of(words[i])) {
            if (term.codeword < 0) continue;
            int row = row_of[static_cast<std::size_t>(term.codeword)];
            at(row, i) = 1;
            at(row + 1, i) = term.weight;
        }
    }
    solution.words.assign(words, words + count);
    solution.errors.assign(static_cast<std::size_t>(count), 0);
    solution.direction.assign(static_cast<std::size_t>(count), 0);
    if (!solve_with_one_open(rows.data(), stride, equations, count, kMinErasureChecks,
                             solution.errors.data(), solution.direction.data()))
        return false;
    solution.open = std::any_of(solution.direction.begin(), solution.direction.end(),
                                [](std::uint8_t d) { return d != 0; });
    return true;
}

void put_erasures(std::uint8_t* sector, int plane, const ErasureSolution& solution,
                  std::uint8_t multiple) {
    for (std::size_t i = 0; i < solution.words.size(); ++i) {
        sector[layout::byte_of(solution.words[i], plane)] ^= static_cast<std::uint8_t>(
            solution.errors[i] ^ gf::mul(multiple, solution.direction[i]));
    }
}

}  // namespace ecc
