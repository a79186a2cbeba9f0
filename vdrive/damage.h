// A damage map: sectors the image drive serves as a damaged disc would
// give them, the same way on every run. A map is a small text file
// (docs/image-drive.md#damage-maps), one line per sector or range; it can
// also be made from a file of C2 error pointers or from eccsweep's report.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cd/sector.h"

namespace vdrive {

// One bit per byte of a 2352-byte sector, byte i at bit 7 - i % 8 of byte
// i / 8: the C2 error field of READ CD.
inline constexpr std::size_t kC2Size = cd::kSectorSize / 8;
using C2Bits = std::array<std::uint8_t, kC2Size>;

inline bool c2_bit(const C2Bits& bits, std::size_t i) {
    return (bits[i / 8] >> (7 - i % 8)) & 1;
}
inline void set_c2_bit(C2Bits& bits, std::size_t i) {
    bits[i / 8] = static_cast<std::uint8_t>(bits[i / 8] | 0x80 >> (i % 8));
}

enum class DamageKind {
    unreadable,  // MEDIUM ERROR, L-EC UNCORRECTABLE (until a try given)
    bad_bytes,   // given bytes served with their bits inverted, C2 set
    slow,        // each read of it delayed
};

struct Damage {
    std::int32_t first = 0;  // LBAs, both ends included
    std::int32_t last = 0;
    DamageKind kind = DamageKind::unreadable;
    // unreadable: the try (a read command reaching the sector, counted for
    // each sector) that reads it; 0 for none.
    int reads_on_try = 0;
    C2Bits bytes{};             // bad_bytes: which
    std::int32_t delay_ms = 0;  // slow
    bool operator==(const Damage&) const = default;
};

struct DamageMap {
    std::vector<Damage> entries;  // by first sector
    std::int32_t widest = 0;      // the most sectors past its first an entry covers
    bool empty() const { return entries.empty(); }
    bool operator==(const DamageMap&) const = default;
};

// What the map says of one sector, its entries taken together.
struct SectorDamage {
    bool unreadable = false;
    int reads_on_try = 0;
    bool bad_bytes = false;
    C2Bits bytes{};
    std::int32_t delay_ms = 0;
};
SectorDamage damage_at(const DamageMap& map, std::int32_t lba);

// Reads a map's text: false with `why` ("line N: ...") for a line it cannot
// take.
bool parse_damage(std::string_view text, DamageMap& map, std::string& why);

// The map's text, which parse_damage reads back as the same map.
std::string format_damage(const DamageMap& map);

// A file of C2 error pointers, 294 bytes a sector from `first_lba` on (as
// READ CD's C2 field, or a dumper's .c2 file): each sector with a bit set
// has its bytes bad. False with `why` when its size is no whole number of
// sectors.
bool damage_from_c2(std::span<const std::uint8_t> pointers, std::int32_t first_lba, DamageMap& map,
                    std::string& why);

// eccsweep's JSON report: its uncorrectable sectors unreadable, its repaired
// sectors with as many bad bytes as it changed, spread over the sector.
bool damage_from_sweep_report(std::string_view report, DamageMap& map, std::string& why);

}  // namespace vdrive
