#include "ecc/mode1.h"

#include <algorithm>
#include <cstring>

#include "common/byte_order.h"
#include "ecc/parity.h"

namespace ecc {
namespace {

std::uint32_t stored_edc(const std::uint8_t* sector) {
    return cdkit::get_le32(sector + cd::kEdcOffset);
}

void store_edc(std::uint8_t* sector, std::uint32_t value) {
    cdkit::put_le32(sector + cd::kEdcOffset, value);
}

bool zeros_hold(const std::uint8_t* sector) {
    const std::uint8_t* zeros = sector + cd::kIntermediateOffset;
    return std::all_of(zeros, zeros + cd::kIntermediateSize, [](std::uint8_t b) { return b == 0; });
}

// The EDC the sector would have with its sync in order (the sync is part of
// what the EDC covers, but a repair restores it).
std::uint32_t edc_with_sync(const std::uint8_t* sector) {
    if (cd::has_sync(sector)) return edc(sector, cd::kEdcOffset);
    std::uint8_t covered[cd::kEdcOffset];
    std::memcpy(covered, sector, cd::kEdcOffset);
    std::memcpy(covered, cd::kSyncPattern, cd::kSyncSize);
    return edc(covered, cd::kEdcOffset);
}

}  // namespace

void regenerate_mode1(std::uint8_t* sector) {
    store_edc(sector, edc(sector, cd::kEdcOffset));
    std::memset(sector + cd::kIntermediateOffset, 0, cd::kIntermediateSize);
    compute_p_parity(sector, sector + cd::kPParityOffset);
    compute_q_parity(sector, sector + cd::kQParityOffset);
}

Check check_mode1(const std::uint8_t* sector) {
    // Failing codewords make the sector damaged, whatever the EDC says: the
    // EDC is not worked out for nothing on a run of bad sectors.
    if (!codewords_hold(sector)) return Check::damaged;
    bool edc_holds = edc_with_sync(sector) == stored_edc(sector);
    bool zeros = zeros_hold(sector);
    if (edc_holds && zeros && cd::has_sync(sector)) return Check::good;
    if (!edc_holds || !zeros) return Check::unrepairable;
    return Check::damaged;
}

}  // namespace ecc
