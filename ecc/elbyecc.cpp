// The two C entry points of libelbyecc.so, which eccprobe loads by name.
//
// CheckECCAndEDC_Mode1(buffer, flag) with flag 0 checks the 2352-byte sector:
//   1  good (sync, EDC, intermediate zeros, every P and Q codeword)
//   0  damaged; a repair may help
//  -1  no repair can help: every codeword holds but the EDC or the zeros do
//      not (also for a null buffer)
// Any other flag repairs in place and returns 1 when the sector is good
// (already or now), else 0 or -1 as above with the buffer unchanged.
//
// ReGenECCAndEDC_Mode1(buffer) recomputes EDC, zeros and both parities from
// sync, header and user data and returns 1 (-1 for a null buffer).
#include <cstdint>

#include "ecc/mode1.h"

#define ELBYECC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::int32_t kGood = 1;
constexpr std::int32_t kDamaged = 0;
constexpr std::int32_t kUnrepairable = -1;

std::int32_t result_of(ecc::Check check) {
    switch (check) {
        case ecc::Check::good:
            return kGood;
        case ecc::Check::damaged:
            return kDamaged;
        case ecc::Check::unrepairable:
            return kUnrepairable;
    }
    return kUnrepairable;
}

}  // namespace

ELBYECC_EXPORT std::int32_t CheckECCAndEDC_Mode1(std::uint8_t* buffer, std::int32_t flag) {
    if (buffer == nullptr) return kUnrepairable;
    ecc::Check check = ecc::check_mode1(buffer);
    if (flag == 0 || check != ecc::Check::damaged) return result_of(check);
    return ecc::repair_mode1(buffer) ? kGood : kDamaged;
}

ELBYECC_EXPORT std::int32_t ReGenECCAndEDC_Mode1(std::uint8_t* buffer) {
    if (buffer == nullptr) return kUnrepairable;
    ecc::regenerate_mode1(buffer);
    return kGood;
}
