#include "ecc/mode1.h"

#include <algorithm>
#include <cstring>

#include "ecc/parity.h"

namespace ecc {
namespace {

std::uint32_t stored_edc(const std::uint8_t* sector) {
    const std::uint8_t* p = sector + kEdcOffset;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void store_edc(std::uint8_t* sector, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        sector[kEdcOffset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool sync_holds(const std::uint8_t* sector) {
    return std::memcmp(sector, kSyncPattern, kSyncSize) == 0;
}

bool zeros_hold(const std::uint8_t* sector) {
    const std::uint8_t* zeros = sector + kIntermediateOffset;
    return std::all_of(zeros, zeros + kIntermediateSize, [](std::uint8_t b) { return b == 0; });
}

// The EDC the sector would have with its sync in order (the sync is part of
// what the EDC covers, but a repair restores it).
std::uint32_t edc_with_sync(const std::uint8_t* sector) {
    if (sync_holds(sector)) return edc(sector, kEdcOffset);
    std::uint8_t covered[kEdcOffset];
    std::memcpy(covered, sector, kEdcOffset);
    std::memcpy(covered, kSyncPattern, kSyncSize);
    return edc(covered, kEdcOffset);
}

bool codewords_hold(const std::uint8_t* sector) {
    std::uint8_t p[kPParityBytes];
    compute_p_parity(sector, p);
    if (std::memcmp(p, sector + kPParityOffset, kPParityBytes) != 0) return false;
    std::uint8_t q[kQParityBytes];
    compute_q_parity(sector, q);
    return std::memcmp(q, sector + kQParityOffset, kQParityBytes) == 0;
}

}  // namespace

void regenerate_mode1(std::uint8_t* sector) {
    store_edc(sector, edc(sector, kEdcOffset));
    std::memset(sector + kIntermediateOffset, 0, kIntermediateSize);
    compute_p_parity(sector, sector + kPParityOffset);
    compute_q_parity(sector, sector + kQParityOffset);
}

Check check_mode1(const std::uint8_t* sector) {
    bool edc_holds = edc_with_sync(sector) == stored_edc(sector);
    bool parity_holds = codewords_hold(sector);
    bool zeros = zeros_hold(sector);
    if (parity_holds && edc_holds && zeros && sync_holds(sector)) return Check::good;
    if (parity_holds && (!edc_holds || !zeros)) return Check::unrepairable;
    return Check::damaged;
}

}  // namespace ecc
