// A drive's C2 error pointers for one sector, as READ CD returns them beside
// the 2352 bytes: one bit a byte, most significant bit first (byte i is bit
// 7 - i % 8 of pointer byte i / 8), set where the drive's last stage of
// error correction could not vouch for the byte. They say where errors
// probably are, never what the bytes were, and a drive may be wrong both
// ways: a repair takes them as hints only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ecc {

inline constexpr std::size_t kC2Size = 294;
using C2Pointers = std::array<std::uint8_t, kC2Size>;

constexpr bool c2_flags(const std::uint8_t* pointers, std::size_t byte) {
    return (pointers[byte / 8] >> (7 - byte % 8) & 1) != 0;
}

constexpr void c2_flag(std::uint8_t* pointers, std::size_t byte) {
    pointers[byte / 8] = static_cast<std::uint8_t>(pointers[byte / 8] | 0x80 >> (byte % 8));
}

constexpr void c2_clear(std::uint8_t* pointers, std::size_t byte) {
    pointers[byte / 8] = static_cast<std::uint8_t>(pointers[byte / 8] & ~(0x80 >> (byte % 8)));
}

}  // namespace ecc
