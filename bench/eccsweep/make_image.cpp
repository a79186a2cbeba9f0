// bench_eccsweep_image FILE SECTORS [DAMAGED [HOPELESS]]
// Writes SECTORS raw Mode 1 sectors from LBA 0 (random user data, valid EDC
// and ECC) to FILE; DAMAGED of them, spread evenly, get 20 bytes changed at
// random places, and HOPELESS of them, spread evenly, random bytes after a
// valid sync and header (a dump of a disc that could not be read there).
// The same bytes on every run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "cd/address.h"
#include "cd/bcd.h"
#include "cd/sector.h"
#include "ecc/mode1.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: bench_eccsweep_image FILE SECTORS [DAMAGED [HOPELESS]]\n", stderr);
        return 2;
    }
    long sectors = std::atol(argv[2]);
    long damaged = argc > 3 ? std::atol(argv[3]) : 0;
    long hopeless = argc > 4 ? std::atol(argv[4]) : 0;
    long every = damaged > 0 ? sectors / damaged : 0;
    // Sector i is hopeless when the count of them up to it steps on.
    auto is_hopeless = [&](long lba) {
        return hopeless > 0 && (lba + 1) * hopeless / sectors != lba * hopeless / sectors;
    };
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || sectors <= 0) {
        std::fprintf(stderr, "bench_eccsweep_image: %s cannot be written\n", argv[1]);
        return 1;
    }
    std::mt19937_64 rng(700);
    constexpr long kChunk = 256;
    std::vector<std::uint8_t> chunk(kChunk * cd::kSectorSize);
    for (long first = 0; first < sectors; first += kChunk) {
        long count = std::min(kChunk, sectors - first);
        for (long i = 0; i < count; ++i) {
            long lba = first + i;
            std::uint8_t* s = chunk.data() + i * cd::kSectorSize;
            std::copy(std::begin(cd::kSyncPattern), std::end(cd::kSyncPattern), s);
            cd::put_bcd_msf(static_cast<std::int32_t>(lba) + cd::kLbaOffset, s + cd::kHeaderOffset);
            s[cd::kModeOffset] = cd::kModeOne;
            for (std::size_t b = cd::kUserDataOffset; b < cd::kEdcOffset; b += 8) {
                std::uint64_t v = rng();
                for (int k = 0; k < 8; ++k) s[b + k] = static_cast<std::uint8_t>(v >> (8 * k));
            }
            ecc::regenerate_mode1(s);
            if (every > 0 && lba % every == every / 2) {
                for (int k = 0; k < 20; ++k)
                    s[cd::kHeaderOffset + rng() % (cd::kSectorSize - cd::kHeaderOffset)] ^=
                        static_cast<std::uint8_t>(1 + rng() % 255);
            }
            if (is_hopeless(lba)) {
                for (std::size_t b = cd::kUserDataOffset; b < cd::kSectorSize; ++b)
                    s[b] = static_cast<std::uint8_t>(rng());
            }
        }
        if (std::fwrite(chunk.data(), cd::kSectorSize, static_cast<std::size_t>(count), out) !=
            static_cast<std::size_t>(count)) {
            std::fprintf(stderr, "bench_eccsweep_image: %s cannot be written\n", argv[1]);
            return 1;
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
