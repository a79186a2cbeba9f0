#include "ecc/mode2.h"

#include <cstring>

#include "common/byte_order.h"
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
    bool parity_holds = codewords_hold(frame);
    bool edc_holds = form1_edc_holds(sector);
    if (parity_holds && edc_holds && cd::has_sync(sector)) return Check::good;
    if (parity_holds && !edc_holds) return Check::unrepairable;
    return Check::damaged;
}

bool repair_form1(std::uint8_t* sector) {
    Check before = check_form1(sector);
    if (before == Check::good) return true;
    if (before == Check::unrepairable) return false;
    std::uint8_t work[cd::kSectorSize];
    without_header(sector, work);
    std::memcpy(work, cd::kSyncPattern, cd::kSyncSize);
    if (!correct_product_code(work, form1_edc_holds)) return false;
    std::memcpy(work + cd::kHeaderOffset, sector + cd::kHeaderOffset, cd::kHeaderSize);
    std::memcpy(sector, work, cd::kSectorSize);
    return true;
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
