// Random valid Mode 1 sectors and the damage done to them in measurements.
#pragma once

#include <array>
#include <cstdint>
#include <random>

#include "cd/sector.h"
#include "ecc/mode1.h"

namespace bench {

using Sector = std::array<std::uint8_t, cd::kSectorSize>;

// Random header and user data, then sync, EDC, zeros and parity in order.
inline Sector random_sector(std::mt19937_64& rng) {
    Sector s{};
    std::copy(std::begin(cd::kSyncPattern), std::end(cd::kSyncPattern), s.begin());
    for (std::size_t i = cd::kHeaderOffset; i < cd::kEdcOffset; ++i) {
        s[i] = static_cast<std::uint8_t>(rng());
    }
    ecc::regenerate_mode1(s.data());
    return s;
}

// The bytes the ECC covers: header to Q parity.
inline constexpr std::size_t kFirstCovered = cd::kHeaderOffset;
inline constexpr std::size_t kCovered = cd::kSectorSize - kFirstCovered;

inline std::uint8_t nonzero_byte(std::mt19937_64& rng) {
    return static_cast<std::uint8_t>(1 + rng() % 255);
}

// Changes `count` distinct bytes at random places of the covered area.
inline void corrupt_random(Sector& s, int count, std::mt19937_64& rng) {
    std::array<std::uint16_t, kCovered> places;
    for (std::size_t i = 0; i < kCovered; ++i) places[i] = static_cast<std::uint16_t>(i);
    for (int i = 0; i < count; ++i) {
        std::size_t pick = i + rng() % (kCovered - i);
        std::swap(places[i], places[pick]);
        s[kFirstCovered + places[i]] ^= nonzero_byte(rng);
    }
}

// Changes `count` consecutive bytes starting at a random place.
inline void corrupt_burst(Sector& s, int count, std::mt19937_64& rng) {
    std::size_t start = kFirstCovered + rng() % (kCovered - count + 1);
    for (int i = 0; i < count; ++i) s[start + i] ^= nonzero_byte(rng);
}

}  // namespace bench
