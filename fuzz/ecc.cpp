// The Mode 1 ECC library on any 2352-byte sector: a regenerated sector checks
// good; a repair that returns true leaves a sector that checks good, and one
// that returns false leaves every byte as it came in; one wrong byte after the
// sync of a good sector is always put right.
//
// The same with C2 pointers, which are hints only: whatever they flag, the
// properties hold, and the one wrong byte comes back exactly.
//
// The input is either a whole sector as it is (first byte odd), or user data
// and a header for a good sector followed by (position, value) pairs that
// damage it. With bit 1 of the first byte, pointers are given: after a whole
// sector, the next 294 bytes; after damage, a flag on each damaged byte,
// then each pair of bytes left turns the flag of one byte over (good bytes
// flagged, bad ones left out).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cd/sector.h"
#include "ecc/c2.h"
#include "ecc/mode1.h"
#include "ecc/product_code.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr int kFuzzDecoderWork = 300;

void check_repair(std::uint8_t* sector, const std::uint8_t* pointers) {
    std::uint8_t before[cd::kSectorSize];
    std::memcpy(before, sector, sizeof before);
    ecc::Check checked = ecc::check_mode1(sector);
    FUZZ_CHECK(std::memcmp(before, sector, sizeof before) == 0);  // a check only reads
    bool repaired = ecc::try_repair_mode1(sector, pointers) == ecc::Repair::repaired;
    if (repaired) {
        FUZZ_CHECK(ecc::check_mode1(sector) == ecc::Check::good);
    } else {
        FUZZ_CHECK(std::memcmp(before, sector, sizeof before) == 0);
        FUZZ_CHECK(checked != ecc::Check::good);
    }
}

}  // namespace

// Damage near the edge of what can be corrected would cost each input the
// decoders' whole search; the properties hold whatever they spend, so a
// short search keeps the run fast.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ecc::set_decoder_work(kFuzzDecoderWork);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::uint8_t sector[cd::kSectorSize] = {};
    ecc::C2Pointers pointers{};
    const std::uint8_t* given = data[0] & 2 ? pointers.data() : nullptr;
    if (data[0] & 1) {
        std::memcpy(sector, data + 1, std::min(size - 1, sizeof sector));
        if (size > 1 + sizeof sector)
            std::memcpy(pointers.data(), data + 1 + sizeof sector,
                        std::min(size - 1 - sizeof sector, pointers.size()));
        check_repair(sector, given);
        return 0;
    }
    // A good sector from the first bytes, then its damage.
    std::size_t at = 1;
    std::size_t take = std::min<std::size_t>(size - at, cd::kHeaderSize + 64);
    std::memcpy(sector + cd::kHeaderOffset, data + at, take);
    at += take;
    std::memcpy(sector, cd::kSyncPattern, cd::kSyncSize);
    sector[cd::kModeOffset] = cd::kModeOne;
    for (std::size_t i = cd::kUserDataOffset + 64; i < cd::kEdcOffset; ++i)
        sector[i] = static_cast<std::uint8_t>(i * 7 + sector[cd::kUserDataOffset + i % 64]);
    ecc::regenerate_mode1(sector);
    FUZZ_CHECK(ecc::check_mode1(sector) == ecc::Check::good);
    std::uint8_t good[cd::kSectorSize];
    std::memcpy(good, sector, sizeof good);

    std::size_t changes = 0, last = 0;
    for (; at + 3 <= size && changes < 64; at += 3, ++changes) {
        last = (std::size_t{data[at]} << 8 | data[at + 1]) % cd::kSectorSize;
        sector[last] ^= data[at + 2] ? data[at + 2] : 1;
        ecc::c2_flag(pointers.data(), last);
    }
    for (; at + 2 <= size; at += 2) {
        std::size_t byte = (std::size_t{data[at]} << 8 | data[at + 1]) % cd::kSectorSize;
        if (ecc::c2_flags(pointers.data(), byte))
            ecc::c2_clear(pointers.data(), byte);
        else
            ecc::c2_flag(pointers.data(), byte);
    }
    bool one_byte = changes == 1 && last >= cd::kSyncSize;
    check_repair(sector, given);
    if (one_byte) FUZZ_CHECK(std::memcmp(sector, good, sizeof good) == 0);
    return 0;
}
