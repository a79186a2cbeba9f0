// Binary-coded decimal, as sector headers and the Q channel write numbers.
#pragma once

#include <cstdint>

#include "cd/address.h"

namespace cd {

// Two decimal digits in one byte; `value` must be 0 to 99.
constexpr std::uint8_t to_bcd(std::int32_t value) {
    return static_cast<std::uint8_t>((value / 10) << 4 | value % 10);
}

constexpr std::int32_t from_bcd(std::uint8_t byte) {
    return (byte >> 4) * 10 + (byte & 0x0F);
}

// Minute, second and frame of `frames` (counted from 00:00:00) in BCD, three
// bytes at `out`; the minute must stay below 100.
inline void put_bcd_msf(std::int32_t frames, std::uint8_t* out) {
    out[0] = to_bcd(frames / kFramesPerMinute);
    out[1] = to_bcd(frames / kFramesPerSecond % kSecondsPerMinute);
    out[2] = to_bcd(frames % kFramesPerSecond);
}

}  // namespace cd
