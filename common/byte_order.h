// Multi-byte fields as the formats we read and write store them: SCSI
// command blocks and replies most significant byte first, the EDC of a sector
// and the records of the OS least significant byte first.
#pragma once

#include <cstdint>

namespace cdkit {

inline std::uint32_t get_be16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 8 | p[1];
}
inline std::uint32_t get_be24(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 16 | get_be16(p + 1);
}
inline std::uint32_t get_be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | get_be24(p + 1);
}
inline void put_be16(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value);
}
inline void put_be24(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 16);
    put_be16(p + 1, value);
}
inline void put_be32(std::uint8_t* p, std::uint32_t value) {
    put_be16(p, value >> 16);
    put_be16(p + 2, value);
}

inline std::uint32_t get_le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void put_le32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace cdkit
