// Random valid sectors and the damage done to them in measurements.
#pragma once

#include <array>
#include <cstdint>
#include <random>

#include "cd/sector.h"
#include "ecc/mode1.h"
#include "ecc/mode2.h"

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

// A Mode 2 Form 1 sector: random header, a subheader of the form written
// twice, random user data, then EDC and parity.
inline Sector random_form1_sector(std::mt19937_64& rng) {
    Sector s{};
    std::copy(std::begin(cd::kSyncPattern), std::end(cd::kSyncPattern), s.begin());
    for (std::size_t i = cd::kHeaderOffset; i < ecc::kForm1EdcOffset; ++i) {
        s[i] = static_cast<std::uint8_t>(rng());
    }
    s[cd::kModeOffset] = ecc::kModeTwo;
    s[ecc::kSubmodeOffset] &= static_cast<std::uint8_t>(~ecc::kSubmodeForm2);
    std::copy(s.begin() + 16, s.begin() + 20, s.begin() + 20);
    ecc::regenerate_form1(s.data());
    return s;
}

// The bytes the parity covers: from the header on in Mode 1, from the
// subheader on in Form 1 (whose header only its address vouches for).
inline constexpr std::size_t kFirstCovered = cd::kHeaderOffset;
inline constexpr std::size_t kFirstCoveredForm1 = ecc::kSubheaderOffset;

inline std::uint8_t nonzero_byte(std::mt19937_64& rng) {
    return static_cast<std::uint8_t>(1 + rng() % 255);
}

// Changes `count` distinct bytes at random places from `first` to the end.
inline void corrupt_random(Sector& s, int count, std::mt19937_64& rng,
                           std::size_t first = kFirstCovered) {
    std::array<std::uint16_t, cd::kSectorSize> places;
    std::size_t covered = cd::kSectorSize - first;
    for (std::size_t i = 0; i < covered; ++i) places[i] = static_cast<std::uint16_t>(i);
    for (int i = 0; i < count; ++i) {
        std::size_t pick = i + rng() % (covered - i);
        std::swap(places[i], places[pick]);
        s[first + places[i]] ^= nonzero_byte(rng);
    }
}

// Changes `count` consecutive bytes starting at a random place from `first`
// on.
inline void corrupt_burst(Sector& s, int count, std::mt19937_64& rng,
                          std::size_t first = kFirstCovered) {
    std::size_t start = first + rng() % (cd::kSectorSize - first - count + 1);
    for (int i = 0; i < count; ++i) s[start + i] ^= nonzero_byte(rng);
}

// Random bytes after the first `first` bytes (from kFirstCovered: after a
// valid sync and header), as a dump holds where a disc could not be read.
inline void fill_random(Sector& s, std::mt19937_64& rng, std::size_t first) {
    for (std::size_t i = first; i < cd::kSectorSize; ++i) s[i] = static_cast<std::uint8_t>(rng());
}

}  // namespace bench
