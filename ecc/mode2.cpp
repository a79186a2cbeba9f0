#include "ecc/mode2.h"

#include <cstring>

#include "common/byte_order.h"
#include "ecc/c2.h"
#include "ecc/parity.h"
#include "ecc/product_code.h"

namespace ecc {
namespace {

constexpr std::size_t kForm1Covered = kForm1EdcOffset - kSubheaderOffset;
constexpr std::size_t kForm2Covered = kForm2EdcOffset - kSubheaderOffset;

bool form1_edc_holds(const std::uint8_t* sector) {
    return edc(sector + kSubheaderOffset, kForm1Covered) ==
           cdkit::get_le32(sector + kForm1EdcOffset);
}

std::uint32_t form2_edc(const std::uint8_t* sector) {
    return edc(sector + kSubheaderOffset, kForm2Covered);
}

// The sector as the parity sees it: its header zeroed.
void without_header(const std::uint8_t* sector, std::uint8_t* frame) {
    std::memcpy(frame, sector, cd::kSectorSize);
    std::memset(frame + cd::kHeaderOffset, 0, cd::kHeaderSize);
}

}  // namespace

Subheader read_subheader(const std::uint8_t* sector) {
    const std::uint8_t* first = sector + kSubheaderOffset;
    if (std::memcmp(first, first + kSubheaderCopySize, kSubheaderCopySize) != 0)
        return Subheader::disagrees;
    return (sector[kSubmodeOffset] & kSubmodeForm2) ? Subheader::form2 : Subheader::form1;
}

void regenerate_form1(std::uint8_t* sector) {
    cdkit::put_le32(sector + kForm1EdcOffset, edc(sector + kSubheaderOffset, kForm1Covered));
    std::uint8_t frame[cd::kSectorSize];
    without_header(sector, frame);
    compute_p_parity(frame, sector + cd::kPParityOffset);
    std::memcpy(frame + cd::kPParityOffset, sector + cd::kPParityOffset, kPParityBytes);
    compute_q_parity(frame, sector + cd::kQParityOffset);
}

Check check_form1(const std::uint8_t* sector) {
    std::uint8_t frame[cd::kSectorSize];
    without_header(sector, frame);
    // As for Mode 1: failing codewords make it damaged, whatever the EDC.
    if (!codewords_hold(frame)) return Check::damaged;
    bool edc_holds = form1_edc_holds(sector);
    if (edc_holds && cd::has_sync(sector)) return Check::good;
    if (!edc_holds) return Check::unrepairable;
    return Check::damaged;
}

bool repair_form1(std::uint8_t* sector) {
    return try_repair_form1(sector) == Repair::repaired;
}

Repair try_repair_form1(std::uint8_t* sector, const std::uint8_t* pointers) {
    Check before = check_form1(sector);
    if (before == Check::good) return Repair::repaired;
    if (before == Check::unrepairable) return Repair::given_up;
    std::uint8_t work[cd::kSectorSize];
    without_header(sector, work);
    std::memcpy(work, cd::kSyncPattern, cd::kSyncSize);
    // The header is left out of the parity (zero here): a flag there would
    // only cost the checks an equation.
    C2Pointers known_cleared{};
    if (pointers) {
        std::memcpy(known_cleared.data(), pointers, kC2Size);
        for (std::size_t i = 0; i < cd::kHeaderSize; ++i)
            c2_clear(known_cleared.data(), cd::kHeaderOffset + i);
        pointers = known_cleared.data();
    }
    Correction corrected = correct_product_code(work, form1_edc_holds, pointers);
    if (corrected != Correction::corrected)
        return corrected == Correction::hopeless ? Repair::hopeless : Repair::given_up;
    std::memcpy(work + cd::kHeaderOffset, sector + cd::kHeaderOffset, cd::kHeaderSize);
    std::memcpy(sector, work, cd::kSectorSize);
    return Repair::repaired;
}

void regenerate_form2(std::uint8_t* sector) {
    cdkit::put_le32(sector + kForm2EdcOffset, form2_edc(sector));
}

bool form2_has_edc(const std::uint8_t* sector) {
    return cdkit::get_le32(sector + kForm2EdcOffset) != 0;
}

Check check_form2(const std::uint8_t* sector) {
    if (form2_has_edc(sector) && form2_edc(sector) != cdkit::get_le32(sector + kForm2EdcOffset))
        return Check::unrepairable;
    return cd::has_sync(sector) ? Check::good : Check::damaged;
}

}  // namespace ecc
