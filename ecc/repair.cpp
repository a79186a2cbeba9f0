#include <cstring>

#include "ecc/c2.h"
#include "ecc/mode1.h"
#include "ecc/product_code.h"

namespace ecc {

bool repair_mode1(std::uint8_t* sector) {
    return try_repair_mode1(sector) == Repair::repaired;
}

Repair try_repair_mode1(std::uint8_t* sector, const std::uint8_t* pointers) {
    Check before = check_mode1(sector);
    if (before == Check::good) return Repair::repaired;
    if (before == Check::unrepairable) return Repair::given_up;

    // Work on a copy, so that a repair that fails leaves nothing behind. The
    // sync and the intermediate zeros are known, whatever the sector says.
    std::uint8_t work[cd::kSectorSize];
    std::memcpy(work, sector, cd::kSectorSize);
    std::memcpy(work, cd::kSyncPattern, cd::kSyncSize);
    std::memset(work + cd::kIntermediateOffset, 0, cd::kIntermediateSize);
    // Bytes the repair knows need no pointer: a flag there would only cost
    // the checks one equation each.
    C2Pointers known_cleared{};
    if (pointers) {
        std::memcpy(known_cleared.data(), pointers, kC2Size);
        for (std::size_t i = 0; i < cd::kIntermediateSize; ++i)
            c2_clear(known_cleared.data(), cd::kIntermediateOffset + i);
        pointers = known_cleared.data();
    }
    Correction corrected = correct_product_code(
        work, [](const std::uint8_t* s) { return check_mode1(s) == Check::good; }, pointers);
    if (corrected != Correction::corrected)
        return corrected == Correction::hopeless ? Repair::hopeless : Repair::given_up;
    std::memcpy(sector, work, cd::kSectorSize);
    return Repair::repaired;
}

}  // namespace ecc
