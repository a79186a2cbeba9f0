// Decoding of a single codeword with two parity checks (a Reed-Solomon code
// of distance 3): one error of unknown place, or two at known places.
#pragma once

#include <cstdint>

#include "ecc/gf256.h"
#include "ecc/parity.h"

namespace ecc::codeword {

// What an error of `value` at `position` adds to the syndrome.
inline Syndrome contribution(int length, int position, std::uint8_t value) {
    return {value, gf::mul_alpha_power(value, length - 1 - position)};
}

// The position of the one error that explains the syndrome (its value is
// s0), or -1 when no single error does.
inline int locate(Syndrome s, int length) {
    if (s.s0 == 0 || s.s1 == 0) return -1;
    int k = gf::log(s.s1) - gf::log(s.s0);
    if (k < 0) k += gf::kOrder;
    return k < length ? length - 1 - k : -1;
}

struct Pair {
    std::uint8_t first = 0;
    std::uint8_t second = 0;
};

// The error values at two known positions that explain the syndrome.
inline Pair solve_erasures(Syndrome s, int length, int first, int second) {
    std::uint8_t x1 = gf::exp(length - 1 - first);
    std::uint8_t x2 = gf::exp(length - 1 - second);
    std::uint8_t e1 = gf::div(static_cast<std::uint8_t>(s.s1 ^ gf::mul(x2, s.s0)),
                              static_cast<std::uint8_t>(x1 ^ x2));
    return {e1, static_cast<std::uint8_t>(s.s0 ^ e1)};
}

}  // namespace ecc::codeword
