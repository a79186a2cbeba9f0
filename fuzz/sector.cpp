// Data sectors checked and repaired at their place on a disc, as eccsweep
// meets them in a damaged dump, alone and as several reads of one sector:
// - repair_sector leaves every byte as it came in unless it says `repaired`,
//   and a sector it repaired is then settled at the same address: it checks
//   good (or unchecked: a Form 2 sector without its EDC, whose sync and
//   header alone were restored) and a second repair changes nothing;
// - merge_sector takes a read that checks good as it is when there is one,
//   names a read it took (or -1 for the majority), and what it calls good or
//   repaired is settled;
// - a good Mode 1 or Form 1 sector with one wrong byte after its header, in
//   one read alone, comes back exactly.
//
// Input: a flags byte (bit 0 the sector's bytes as they are, else a good
// sector built from the input; bit 1 a Mode 2 track; bit 2 Form 2 when
// built; bits 3-4 one to three reads), four bytes of address within the
// disc's 100 minutes, then the sector's bytes (as they are) or its user data
// (built), and (read, position, position, value) quads that damage the reads.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cd/address.h"
#include "cd/bcd.h"
#include "cd/sector.h"
#include "ecc/mode1.h"
#include "ecc/mode2.h"
#include "ecc/product_code.h"
#include "ecc/sector.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr int kFuzzDecoderWork = 100;

using Sector = std::array<std::uint8_t, cd::kSectorSize>;

ecc::Verdict verdict_of(const Sector& sector, std::int32_t address, ecc::TrackMode mode) {
    Sector again = sector;
    ecc::Verdict verdict = ecc::repair_sector(again.data(), address, mode).verdict;
    FUZZ_CHECK(verdict == ecc::Verdict::repaired || again == sector);
    return verdict;
}

bool checks_good(const Sector& sector, std::int32_t address, ecc::TrackMode mode) {
    return verdict_of(sector, address, mode) == ecc::Verdict::good;
}

bool settled(const Sector& sector, std::int32_t address, ecc::TrackMode mode) {
    ecc::Verdict verdict = verdict_of(sector, address, mode);
    return verdict == ecc::Verdict::good || verdict == ecc::Verdict::unchecked;
}

void check_alone(const Sector& read, std::int32_t address, ecc::TrackMode mode) {
    Sector sector = read;
    ecc::Outcome outcome = ecc::repair_sector(sector.data(), address, mode);
    if (outcome.verdict == ecc::Verdict::repaired)
        FUZZ_CHECK(settled(sector, address, mode));
    else
        FUZZ_CHECK(sector == read);
}

// A good sector at `address`: user data from `data`, the rest worked out.
Sector built(const std::uint8_t* data, std::size_t size, std::int32_t address, bool mode2,
             bool form2) {
    Sector sector{};
    std::memcpy(sector.data(), cd::kSyncPattern, cd::kSyncSize);
    cd::put_bcd_msf(address + cd::kLbaOffset, sector.data() + cd::kHeaderOffset);
    std::size_t user =
        mode2 ? ecc::kSubheaderOffset + 2 * ecc::kSubheaderCopySize : cd::kUserDataOffset;
    std::memcpy(sector.data() + user, data, std::min<std::size_t>(size, 2048));
    if (!mode2) {
        sector[cd::kModeOffset] = cd::kModeOne;
        ecc::regenerate_mode1(sector.data());
        return sector;
    }
    sector[cd::kModeOffset] = ecc::kModeTwo;
    for (std::size_t copy = 0; copy < 2; ++copy)
        sector[ecc::kSubmodeOffset + copy * ecc::kSubheaderCopySize] =
            form2 ? ecc::kSubmodeForm2 | 0x08 : 0x08;
    if (form2)
        ecc::regenerate_form2(sector.data());
    else
        ecc::regenerate_form1(sector.data());
    return sector;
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
    if (size < 5) return 0;
    const std::uint8_t flags = data[0];
    const bool as_is = flags & 1;
    const bool mode2 = flags & 2;
    const bool form2 = flags & 4;
    const int count = std::min(3, 1 + ((flags >> 3) & 3));
    const ecc::TrackMode mode = mode2 ? ecc::TrackMode::mode2 : ecc::TrackMode::mode1;
    std::uint32_t raw_address = std::uint32_t{data[1]} | std::uint32_t{data[2]} << 8 |
                                std::uint32_t{data[3]} << 16 | std::uint32_t{data[4]} << 24;
    const std::int32_t address =
        static_cast<std::int32_t>(raw_address % (100 * cd::kFramesPerMinute)) - cd::kLbaOffset;
    std::size_t at = 5;

    Sector first{};
    std::size_t take = std::min<std::size_t>(size - at, as_is ? cd::kSectorSize : 2048);
    if (as_is)
        std::memcpy(first.data(), data + at, take);
    else
        first = built(data + at, take, address, mode2, form2);
    at += take;
    const bool started_good = !as_is && checks_good(first, address, mode);
    // Built sectors check good where they were built (but for a Form 2
    // sector whose EDC happens to come out zero, which counts as none).
    if (!as_is && !(mode2 && form2)) FUZZ_CHECK(started_good);

    std::vector<Sector> reads(static_cast<std::size_t>(count), first);
    std::vector<int> changes(reads.size(), 0);
    std::size_t last = 0;
    for (; at + 4 <= size; at += 4) {
        std::size_t r = data[at] % reads.size();
        last = (std::size_t{data[at + 1]} << 8 | data[at + 2]) % cd::kSectorSize;
        reads[r][last] ^= data[at + 3] ? data[at + 3] : 1;
        ++changes[r];
    }

    // A repair of hopeless damage takes long, and a merge repairs each read
    // alone in turn: the reads are repaired alone here only when one.
    if (count == 1) check_alone(reads[0], address, mode);

    std::vector<const std::uint8_t*> pointers;
    for (const Sector& read : reads) pointers.push_back(read.data());
    Sector out{};
    int source = -2;
    ecc::Outcome merged =
        ecc::merge_sector(pointers.data(), count, address, mode, out.data(), source);
    FUZZ_CHECK(source >= -1 && source < count);
    if (merged.verdict == ecc::Verdict::good || merged.verdict == ecc::Verdict::repaired)
        FUZZ_CHECK(settled(out, address, mode));

    // A read as it was built is taken as it is: good when it is the first,
    // else repaired (from that read).
    bool untouched_read = false;
    for (int r = 0; r < count; ++r) untouched_read = untouched_read || reads[r] == first;
    if (started_good && untouched_read) {
        FUZZ_CHECK(merged.verdict ==
                   (reads[0] == first ? ecc::Verdict::good : ecc::Verdict::repaired));
        FUZZ_CHECK(out == first);
    }
    int damaged = 0;
    for (int change : changes) damaged += change;
    const bool parity = !(mode2 && form2);
    if (started_good && parity && count == 1 && damaged == 1 && last >= cd::kUserDataOffset) {
        Sector sector = reads[0];
        ecc::repair_sector(sector.data(), address, mode);
        FUZZ_CHECK(sector == first);
    }
    return 0;
}
