// The drive profile and damage map readers (vdrive/profile.h, damage.h):
// the first byte picks a profile's text, a damage map's text, a file of C2
// error pointers or an eccsweep report, the rest is the file. A profile
// taken has every field within what its keys allow; a text refused names
// its line; a damage map taken, whichever way it came, is written out by
// format_damage as text that reads back as the same map, and its entries
// are in order, each within a sector's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "vdrive/damage.h"
#include "vdrive/profile.h"

namespace {

void check_profile(std::string_view text) {
    vdrive::Profile p;
    std::string why;
    if (!vdrive::parse_profile(text, p, why)) {
        FUZZ_CHECK(why.starts_with("line "));
        return;
    }
    FUZZ_CHECK(p.vendor.size() <= 8 && p.product.size() <= 16 && p.revision.size() <= 4);
    FUZZ_CHECK(p.read_offset >= -vdrive::kMostReadOffset &&
               p.read_offset <= vdrive::kMostReadOffset);
    FUZZ_CHECK(p.lead_in_reach >= 0 && p.lead_in_reach <= vdrive::kMostLeadInReach);
    FUZZ_CHECK(p.lead_out_reach >= 0 && p.lead_out_reach <= vdrive::kMostLeadOutReach);
}

void check_map(const vdrive::DamageMap& map) {
    std::int32_t previous = INT32_MIN;
    for (const vdrive::Damage& d : map.entries) {
        FUZZ_CHECK(d.first <= d.last && d.first >= previous);
        FUZZ_CHECK(d.last - d.first <= map.widest);
        FUZZ_CHECK(d.reads_on_try == 0 || (d.reads_on_try >= 2 && d.reads_on_try <= 1000));
        previous = d.first;
    }
    vdrive::DamageMap again;
    std::string why;
    FUZZ_CHECK(vdrive::parse_damage(vdrive::format_damage(map), again, why));
    FUZZ_CHECK(again == map);
    if (!map.empty()) (void)vdrive::damage_at(map, map.entries.front().first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    vdrive::DamageMap map;
    std::string why;
    switch (data[0] % 4) {
        case 0:
            check_profile(text);
            break;
        case 1:
            if (vdrive::parse_damage(text, map, why))
                check_map(map);
            else
                FUZZ_CHECK(why.starts_with("line "));
            break;
        case 2:
            if (vdrive::damage_from_c2({data + 1, size - 1}, 0, map, why)) check_map(map);
            break;
        case 3:
            if (vdrive::damage_from_sweep_report(text, map, why)) check_map(map);
            break;
    }
    return 0;
}
