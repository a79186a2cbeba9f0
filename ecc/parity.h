// The P and Q parity of a Mode 1 sector, computed fast, and the syndromes of
// every codeword derived from them.
#pragma once

#include <array>
#include <cstdint>

#include "ecc/layout.h"

namespace ecc {

inline constexpr int kPParityBytes = 172;
inline constexpr int kQParityBytes = 104;

// The P parity bytes (as they stand at cd::kPParityOffset) of the header, user
// data, EDC and intermediate field of `sector`.
void compute_p_parity(const std::uint8_t* sector, std::uint8_t* p_parity);
// The Q parity bytes (as at cd::kQParityOffset) of everything before them,
// including the P parity as it stands in `sector`.
void compute_q_parity(const std::uint8_t* sector, std::uint8_t* q_parity);
// Whether every P and Q codeword of `sector` holds as stored.
bool codewords_hold(const std::uint8_t* sector);

// The two parity checks of one codeword: s0 the plain sum of its symbols, s1
// the sum weighted by alpha^(n - 1 - position). Both zero when it holds.
struct Syndrome {
    std::uint8_t s0 = 0;
    std::uint8_t s1 = 0;
    bool holds() const { return (s0 | s1) == 0; }
    // The syndrome after a change whose own syndrome is `other`.
    Syndrome operator^(Syndrome other) const {
        return {static_cast<std::uint8_t>(s0 ^ other.s0), static_cast<std::uint8_t>(s1 ^ other.s1)};
    }
};

struct Syndromes {
    std::array<std::array<Syndrome, layout::kPCount>, layout::kPlanes> p;
    std::array<std::array<Syndrome, layout::kQCount>, layout::kPlanes> q;
};

Syndromes compute_syndromes(const std::uint8_t* sector);

}  // namespace ecc
