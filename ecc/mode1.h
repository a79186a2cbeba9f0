// Mode 1 sector error detection and correction (EDC and the P/Q
// Reed-Solomon product code of the CD-ROM format), as a plain C++ API.
// The shared library built from this directory exports the same work under
// the two C entry points that eccprobe loads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ecc {

inline constexpr std::size_t kSectorSize = 2352;
inline constexpr std::size_t kSyncSize = 12;
inline constexpr std::size_t kHeaderOffset = 12;
inline constexpr std::size_t kUserDataOffset = 16;
inline constexpr std::size_t kUserDataSize = 2048;
inline constexpr std::size_t kEdcOffset = 2064;
inline constexpr std::size_t kIntermediateOffset = 2068;
inline constexpr std::size_t kPParityOffset = 2076;
inline constexpr std::size_t kQParityOffset = 2248;
inline constexpr std::size_t kIntermediateSize = 8;

// The sync pattern that opens every data sector.
inline constexpr std::uint8_t kSyncPattern[kSyncSize] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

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

}  // namespace ecc
