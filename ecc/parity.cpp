// Both parities come from the same pair of equations per codeword: with
// A = sum of the data symbols and B = their weighted sum, the parity symbols
// p0 (weight alpha) and p1 (weight 1) must give A + p0 + p1 = 0 and
// B + alpha p0 + p1 = 0, so p0 = (A + B) / (1 + alpha) and p1 = A + p0.
#include "ecc/parity.h"

#include <cstring>

#include "cd/sector.h"
#include "ecc/gf256.h"

namespace ecc {
namespace {

using layout::kColumns;
using layout::kDataRows;
using layout::kQCount;
using layout::kRowBytes;

constexpr std::uint8_t kOnePlusAlpha = 0x03;

constexpr std::array<std::uint8_t, 256> make_divide_by_one_plus_alpha() {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = gf::div(static_cast<std::uint8_t>(i), kOnePlusAlpha);
    return t;
}

constexpr auto kDivideByOnePlusAlpha = make_divide_by_one_plus_alpha();

// For each data position m of a Q codeword and each symbol value v: the
// share of v in p0 (low byte) and in p1 (high byte).
using QShares = std::array<std::array<std::uint16_t, 256>, kColumns>;

constexpr QShares make_q_shares() {
    QShares t{};
    for (int m = 0; m < kColumns; ++m) {
        std::uint8_t g0 = gf::div(static_cast<std::uint8_t>(1 ^ gf::exp(layout::kQLength - 1 - m)),
                                  kOnePlusAlpha);
        std::uint8_t g1 = static_cast<std::uint8_t>(1 ^ g0);
        for (int v = 0; v < 256; ++v) {
            auto value = static_cast<std::uint8_t>(v);
            t[m][v] = static_cast<std::uint16_t>(gf::mul(g0, value) | gf::mul(g1, value) << 8);
        }
    }
    return t;
}

constexpr QShares kQShares = make_q_shares();

// The byte offset (from the header) of each data word of each Q codeword.
using QOffsets = std::array<std::array<std::uint16_t, kColumns>, kQCount>;

constexpr QOffsets make_q_offsets() {
    QOffsets t{};
    for (int q = 0; q < kQCount; ++q) {
        for (int m = 0; m < kColumns; ++m)
            t[q][m] = static_cast<std::uint16_t>(2 * layout::q_word(q, m));
    }
    return t;
}

constexpr QOffsets kQOffsets = make_q_offsets();

// A row of 86 bytes is covered by eleven 8-byte lanes; the last one overlaps
// its neighbour so that no load leaves the row.
constexpr int kLanes = 11;
constexpr std::array<int, kLanes> kLaneOffset = {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 78};

inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store64(std::uint8_t* p, std::uint64_t v) {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace

void compute_p_parity(const std::uint8_t* sector, std::uint8_t* p_parity) {
    // All 86 columns (both planes) at once: Horner's rule over the rows gives
    // B / alpha^2, as the last data row has the weight alpha^2.
    const std::uint8_t* matrix = sector + layout::kFirstByte;
    std::uint64_t sum[kLanes] = {};
    std::uint64_t horner[kLanes] = {};
    for (int row = 0; row < kDataRows; ++row) {
        const std::uint8_t* bytes = matrix + row * kRowBytes;
        for (int lane = 0; lane < kLanes; ++lane) {
            std::uint64_t v = load64(bytes + kLaneOffset[lane]);
            sum[lane] ^= v;
            horner[lane] = gf::mul_alpha_x8(horner[lane]) ^ v;
        }
    }
    std::uint8_t a_bytes[kRowBytes];
    std::uint8_t ab_bytes[kRowBytes];
    for (int lane = 0; lane < kLanes; ++lane) {
        std::uint64_t weighted = gf::mul_alpha_x8(gf::mul_alpha_x8(horner[lane]));
        store64(a_bytes + kLaneOffset[lane], sum[lane]);
        store64(ab_bytes + kLaneOffset[lane], sum[lane] ^ weighted);
    }
    for (int i = 0; i < kRowBytes; ++i) {
        std::uint8_t p0 = kDivideByOnePlusAlpha[ab_bytes[i]];
        p_parity[i] = p0;
        p_parity[kRowBytes + i] = static_cast<std::uint8_t>(a_bytes[i] ^ p0);
    }
}

void compute_q_parity(const std::uint8_t* sector, std::uint8_t* q_parity) {
    const std::uint8_t* matrix = sector + layout::kFirstByte;
    for (int q = 0; q < kQCount; ++q) {
        std::uint32_t even = 0;
        std::uint32_t odd = 0;
        const std::uint16_t* offsets = kQOffsets[q].data();
        for (int m = 0; m < kColumns; ++m) {
            const std::uint8_t* word = matrix + offsets[m];
            even ^= kQShares[m][word[0]];
            odd ^= kQShares[m][word[1]];
        }
        q_parity[2 * q] = static_cast<std::uint8_t>(even);
        q_parity[2 * q + 1] = static_cast<std::uint8_t>(odd);
        q_parity[2 * kQCount + 2 * q] = static_cast<std::uint8_t>(even >> 8);
        q_parity[2 * kQCount + 2 * q + 1] = static_cast<std::uint8_t>(odd >> 8);
    }
}

namespace {

// The syndrome of a codeword whose stored parity differs from the parity its
// data asks for by d0 (the symbol of weight alpha) and d1 (weight 1).
Syndrome from_parity_difference(std::uint8_t d0, std::uint8_t d1) {
    return {static_cast<std::uint8_t>(d0 ^ d1),
            static_cast<std::uint8_t>(gf::mul_alpha_power(d0, 1) ^ d1)};
}

}  // namespace

bool codewords_hold(const std::uint8_t* sector) {
    std::uint8_t p[kPParityBytes];
    compute_p_parity(sector, p);
    if (std::memcmp(p, sector + cd::kPParityOffset, kPParityBytes) != 0) return false;
    std::uint8_t q[kQParityBytes];
    compute_q_parity(sector, q);
    return std::memcmp(q, sector + cd::kQParityOffset, kQParityBytes) == 0;
}

Syndromes compute_syndromes(const std::uint8_t* sector) {
    std::uint8_t p[kPParityBytes];
    std::uint8_t q[kQParityBytes];
    compute_p_parity(sector, p);
    compute_q_parity(sector, q);
    const std::uint8_t* stored_p = sector + cd::kPParityOffset;
    const std::uint8_t* stored_q = sector + cd::kQParityOffset;
    Syndromes s;
    for (int plane = 0; plane < layout::kPlanes; ++plane) {
        for (int column = 0; column < layout::kPCount; ++column) {
            int i = 2 * column + plane;
            s.p[plane][column] = from_parity_difference(
                static_cast<std::uint8_t>(p[i] ^ stored_p[i]),
                static_cast<std::uint8_t>(p[kRowBytes + i] ^ stored_p[kRowBytes + i]));
        }
        for (int codeword = 0; codeword < kQCount; ++codeword) {
            int i = 2 * codeword + plane;
            s.q[plane][codeword] = from_parity_difference(
                static_cast<std::uint8_t>(q[i] ^ stored_q[i]),
                static_cast<std::uint8_t>(q[2 * kQCount + i] ^ stored_q[2 * kQCount + i]));
        }
    }
    return s;
}

}  // namespace ecc
