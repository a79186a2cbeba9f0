// Mode 1 sector error detection and correction (EDC and the P/Q
// Reed-Solomon product code of the CD-ROM format), as a plain C++ API.
// The shared library built from this directory exports the same work under
// the two C entry points that eccprobe loads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cd/sector.h"

namespace ecc {

// The 32-bit CRC over `length` bytes (as stored at kEdcOffset, little-endian).
std::uint32_t edc(const std::uint8_t* data, std::size_t length);

// Recomputes EDC, intermediate zeros and both parities from the sync, header
// and user data.
void regenerate_mode1(std::uint8_t* sector);

enum class Check {
    good,     // sync, EDC, zeros and every P and Q codeword hold
    damaged,  // something fails and a repair may help
    // Every P and Q codeword holds, yet the EDC (with the sync restored) or
    // the intermediate zeros do not: the parity vouches for the wrong bytes,
    // so there is nothing a repair could correct.
    unrepairable,
};
Check check_mode1(const std::uint8_t* sector);

// Corrects errors in place. True only when the result checks as good; on
// false the sector is left exactly as it came in.
bool repair_mode1(std::uint8_t* sector);

// How a repair ended. `hopeless`: the first look at the codewords showed
// more damage than any decoder corrects, and no search was made (see
// product_code.h for the limits).
enum class Repair { repaired, hopeless, given_up };
// repair_mode1, telling a sector given up at once from one searched in vain.
// `pointers`: the sector's C2 pointers, when the drive gave them (c2.h).
Repair try_repair_mode1(std::uint8_t* sector, const std::uint8_t* pointers = nullptr);

}  // namespace ecc
