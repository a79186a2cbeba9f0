// Mode 2 sectors of the two XA forms, as a plain C++ API beside Mode 1's.
//
// After the sync and the header, both forms carry an eight-byte subheader
// (file, channel, submode, coding information, written twice); bit 5 of the
// submode tells Form 2 from Form 1.
// Form 1: 2048 bytes of user data, the EDC over subheader and user data, and
//   the P and Q parity of Mode 1 at the same places, computed as if the four
//   header bytes were zero (so a sector keeps its parity wherever it is
//   written). The header itself is protected by nothing.
// Form 2: 2324 bytes of user data and an EDC over subheader and user data,
//   which a writer may leave zero; no parity.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cd/sector.h"
#include "ecc/mode1.h"

namespace ecc {

inline constexpr std::uint8_t kModeTwo = 0x02;
inline constexpr std::size_t kSubheaderOffset = 16;
inline constexpr std::size_t kSubheaderCopySize = 4;
inline constexpr std::size_t kSubmodeOffset = 18;
inline constexpr std::uint8_t kSubmodeForm2 = 0x20;
inline constexpr std::size_t kForm1EdcOffset = 2072;
inline constexpr std::size_t kForm2EdcOffset = 2348;

// Whether the subheader's two copies agree and, if so, which form they say.
enum class Subheader { form1, form2, disagrees };
Subheader read_subheader(const std::uint8_t* sector);

// Recomputes the EDC and both parities from subheader and user data; the
// sync and header are left as they are.
void regenerate_form1(std::uint8_t* sector);
// good: sync, EDC and every codeword hold (the header is not looked at);
// unrepairable: every codeword holds but the EDC does not; damaged else.
Check check_form1(const std::uint8_t* sector);
// Corrects errors in place, restoring the sync and leaving the header as it
// is. True only when the result checks good; on false the sector is left
// exactly as it came in.
bool repair_form1(std::uint8_t* sector);
// repair_form1, telling a sector given up at once from one searched in vain.
// `pointers`: the sector's C2 pointers, when the drive gave them (c2.h).
Repair try_repair_form1(std::uint8_t* sector, const std::uint8_t* pointers = nullptr);

// Recomputes the EDC from subheader and user data.
void regenerate_form2(std::uint8_t* sector);
// Whether the sector carries an EDC: a zero EDC is one never computed.
bool form2_has_edc(const std::uint8_t* sector);
// good: the sync holds and the EDC does or is zero; damaged: only the sync
// is wrong (a repair restores it); unrepairable: the EDC does not hold.
Check check_form2(const std::uint8_t* sector);

}  // namespace ecc
