// The Mode 1 ECC library on any 2352-byte sector: a regenerated sector checks
// good; a repair that returns true leaves a sector that checks good, and one
// that returns false leaves every byte as it came in; one wrong byte after the
// sync of a good sector is always put right.
//
// The input is either a whole sector as it is (first byte odd), or user data
// and a header for a good sector followed by (position, value) pairs that
// damage it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cd/sector.h"
#include "ecc/mode1.h"
#include "ecc/product_code.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr int kFuzzDecoderWork = 300;

void check_repair(std::uint8_t* sector) {
    std::uint8_t before[cd::kSectorSize];
    std::memcpy(before, sector, sizeof before);
    ecc::Check checked = ecc::check_mode1(sector);
    FUZZ_CHECK(std::memcmp(before, sector, sizeof before) == 0);  // a check only reads
    bool repaired = ecc::repair_mode1(sector);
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
    if (data[0] & 1) {
        std::memcpy(sector, data + 1, std::min(size - 1, sizeof sector));
        check_repair(sector);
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
    }
    bool one_byte = changes == 1 && last >= cd::kSyncSize;
    check_repair(sector);
    if (one_byte) FUZZ_CHECK(std::memcmp(sector, good, sizeof good) == 0);
    return 0;
}
