// CD addresses: minute/second/frame and logical block address.
#pragma once

#include <cstdint>

namespace cd {

inline constexpr std::int32_t kFramesPerSecond = 75;
inline constexpr std::int32_t kSecondsPerMinute = 60;
inline constexpr std::int32_t kFramesPerMinute = kFramesPerSecond * kSecondsPerMinute;
// LBA 0 sits at 00:02:00, after the two-second lead-in pregap.
inline constexpr std::int32_t kLbaOffset = 150;

struct Msf {
    std::int32_t m;
    std::int32_t s;
    std::int32_t f;
    bool operator==(const Msf&) const = default;
};

// (M * 60 + S) * 75 + F - 150, wrapping like 32-bit two's complement arithmetic.
std::int32_t msf_to_lba(std::int32_t m, std::int32_t s, std::int32_t f);

// A = LBA + 150 (wrapping); M = A / 4500, S = (A / 75) % 60, F = A % 75 with
// C++'s truncating division, so addresses before 00:00:00 come out with
// zero or negative parts rather than borrowing from the previous minute.
Msf lba_to_msf(std::int32_t lba);

}  // namespace cd
