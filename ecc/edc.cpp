// The EDC: a 32-bit CRC with the polynomial
// x^32+x^31+x^16+x^15+x^4+x^3+x+1, bits taken least significant first,
// starting from 0 and stored as it ends (no final inversion).
#include <array>
#include <cstddef>
#include <cstdint>

#include "ecc/mode1.h"

namespace ecc {
namespace {

constexpr std::uint32_t kReversedPolynomial = 0xD8018001u;
constexpr int kSlices = 8;

using SliceTables = std::array<std::array<std::uint32_t, 256>, kSlices>;

// Slice k gives the remainder of a byte followed by k zero bytes, so eight
// bytes advance the CRC with eight independent look-ups.
constexpr SliceTables make_slice_tables() {
    SliceTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1u) ? kReversedPolynomial : 0u);
        t[0][i] = crc;
    }
    for (int k = 1; k < kSlices; ++k) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t previous = t[k - 1][i];
            t[k][i] = (previous >> 8) ^ t[0][previous & 0xFF];
        }
    }
    return t;
}

constexpr SliceTables kSlice = make_slice_tables();

inline std::uint32_t load_le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::uint32_t edc(const std::uint8_t* data, std::size_t length) {
    std::uint32_t crc = 0;
    for (; length >= 8; data += 8, length -= 8) {
        std::uint32_t low = crc ^ load_le32(data);
        std::uint32_t high = load_le32(data + 4);
        crc = kSlice[7][low & 0xFF] ^ kSlice[6][(low >> 8) & 0xFF] ^ kSlice[5][(low >> 16) & 0xFF] ^
              kSlice[4][low >> 24] ^ kSlice[3][high & 0xFF] ^ kSlice[2][(high >> 8) & 0xFF] ^
              kSlice[1][(high >> 16) & 0xFF] ^ kSlice[0][high >> 24];
    }
    for (; length > 0; ++data, --length) crc = (crc >> 8) ^ kSlice[0][(crc ^ *data) & 0xFF];
    return crc;
}

}  // namespace ecc
