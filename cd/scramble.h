// The scrambler of ECMA-130 annex B: what a data sector's bytes 12 to 2351
// are exclusive-ored with on the disc, and what a drive that returns a data
// sector as audio gives unless it takes it off first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cd/sector.h"

namespace cd {

// The bytes after the sync that the scrambler covers.
inline constexpr std::size_t kScrambledSize = kSectorSize - kSyncSize;

// The 2340 bytes of the scrambler's sequence: a shift register of x^15 + x + 1
// preset to 1, its bits taken least significant first.
const std::array<std::uint8_t, kScrambledSize>& scrambler_sequence();

// Scrambles (or unscrambles, the same thing) a whole raw sector in place.
void scramble(std::uint8_t sector[kSectorSize]);

}  // namespace cd
