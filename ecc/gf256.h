// Arithmetic in GF(2^8) built on x^8+x^4+x^3+x^2+1, the field of the CD-ROM
// P and Q codes, with alpha = x (the byte 0x02).
#pragma once

#include <array>
#include <cstdint>

namespace ecc::gf {

inline constexpr unsigned kFieldPolynomial = 0x11D;
inline constexpr int kOrder = 255;  // the number of nonzero elements

struct Tables {
    // exp[i] = alpha^i, written out twice so that a sum of two logarithms
    // needs no reduction.
    std::array<std::uint8_t, 2 * kOrder> exp{};
    // log[alpha^i] = i; log[0] is unused.
    std::array<std::uint8_t, 256> log{};
};

constexpr Tables make_tables() {
    Tables t;
    unsigned value = 1;
    for (int i = 0; i < kOrder; ++i) {
        t.exp[i] = static_cast<std::uint8_t>(value);
        t.exp[i + kOrder] = static_cast<std::uint8_t>(value);
        t.log[value] = static_cast<std::uint8_t>(i);
        value <<= 1;
        if (value & 0x100) value ^= kFieldPolynomial;
    }
    return t;
}

inline constexpr Tables kTables = make_tables();

constexpr std::uint8_t exp(int i) {
    return kTables.exp[static_cast<unsigned>(i)];
}
constexpr int log(std::uint8_t a) {
    return kTables.log[a];
}

constexpr std::uint8_t mul(std::uint8_t a, std::uint8_t b) {
    if (a == 0 || b == 0) return 0;
    return kTables.exp[kTables.log[a] + kTables.log[b]];
}

// a / b for b != 0.
constexpr std::uint8_t div(std::uint8_t a, std::uint8_t b) {
    if (a == 0) return 0;
    return kTables.exp[kTables.log[a] + kOrder - kTables.log[b]];
}

// a * alpha^k for 0 <= k < 255.
constexpr std::uint8_t mul_alpha_power(std::uint8_t a, int k) {
    if (a == 0) return 0;
    return kTables.exp[kTables.log[a] + k];
}

// Multiplies eight field elements packed in a word by alpha at once.
constexpr std::uint64_t mul_alpha_x8(std::uint64_t x) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kReduction = kFieldPolynomial & 0xFF;
    return ((x & kLow7) << 1) ^ (((x >> 7) & kOnes) * kReduction);
}

}  // namespace ecc::gf
