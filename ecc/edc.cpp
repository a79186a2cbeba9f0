// The EDC: a 32-bit CRC with the polynomial
// x^32+x^31+x^16+x^15+x^4+x^3+x+1, bits taken least significant first,
// starting from 0 and stored as it ends (no final inversion).
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/byte_order.h"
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

// Eight bytes at once.
inline std::uint32_t step8(std::uint32_t crc, const std::uint8_t* data) {
    std::uint32_t low = crc ^ cdkit::get_le32(data);
    std::uint32_t high = cdkit::get_le32(data + 4);
    return kSlice[7][low & 0xFF] ^ kSlice[6][(low >> 8) & 0xFF] ^ kSlice[5][(low >> 16) & 0xFF] ^
           kSlice[4][low >> 24] ^ kSlice[3][high & 0xFF] ^ kSlice[2][(high >> 8) & 0xFF] ^
           kSlice[1][(high >> 16) & 0xFF] ^ kSlice[0][high >> 24];
}

std::uint32_t edc_serial(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
    for (; length >= 8; data += 8, length -= 8) crc = step8(crc, data);
    for (; length > 0; ++data, --length) crc = (crc >> 8) ^ kSlice[0][(crc ^ *data) & 0xFF];
    return crc;
}

// With no initial value and no final inversion the CRC is linear:
// crc(A then B) = crc(A) advanced over |B| zero bytes, plus crc(B). Advancing
// is linear too, so it is a table per byte of the value.
using AdvanceTable = std::array<std::array<std::uint32_t, 256>, 4>;

constexpr AdvanceTable make_advance_table(std::size_t zero_bytes) {
    std::uint32_t basis[32] = {};
    for (int bit = 0; bit < 32; ++bit) {
        std::uint32_t crc = 1u << bit;
        for (std::size_t i = 0; i < zero_bytes; ++i) crc = (crc >> 8) ^ kSlice[0][crc & 0xFF];
        basis[bit] = crc;
    }
    AdvanceTable t{};
    for (int k = 0; k < 4; ++k) {
        for (int b = 0; b < 256; ++b) {
            std::uint32_t value = 0;
            for (int j = 0; j < 8; ++j) {
                if (b & (1 << j)) value ^= basis[8 * k + j];
            }
            t[k][b] = value;
        }
    }
    return t;
}

inline std::uint32_t advance(const AdvanceTable& t, std::uint32_t crc) {
    return t[0][crc & 0xFF] ^ t[1][(crc >> 8) & 0xFF] ^ t[2][(crc >> 16) & 0xFF] ^ t[3][crc >> 24];
}

// The bytes a sector's EDC covers, in three runs whose CRCs are computed side
// by side: one run alone waits on each look-up before the next.
constexpr std::size_t kRun = cd::kEdcOffset / 3;
static_assert(kRun * 3 == cd::kEdcOffset && kRun % 8 == 0);
constexpr AdvanceTable kAdvanceOneRun = make_advance_table(kRun);
constexpr AdvanceTable kAdvanceTwoRuns = make_advance_table(2 * kRun);

std::uint32_t edc_of_sector(const std::uint8_t* data) {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t c = 0;
    for (std::size_t i = 0; i < kRun; i += 8) {
        a = step8(a, data + i);
        b = step8(b, data + kRun + i);
        c = step8(c, data + 2 * kRun + i);
    }
    return advance(kAdvanceTwoRuns, a) ^ advance(kAdvanceOneRun, b) ^ c;
}

}  // namespace

std::uint32_t edc(const std::uint8_t* data, std::size_t length) {
    if (length == cd::kEdcOffset) return edc_of_sector(data);
    return edc_serial(0, data, length);
}

}  // namespace ecc
