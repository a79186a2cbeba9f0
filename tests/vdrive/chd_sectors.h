// Sectors of the discs the CHD tests serve, every byte known: what the
// reader must give back whether chdman or the test wrote the file.
#pragma once

#include <cstdint>
#include <string>

#include "ecc/mode1.h"
#include "tests/vdrive/test_images.h"

namespace vdrive_test {

// A Mode 1 sector with its EDC and ECC in order (which chdman leaves out of
// the compressed bytes and the reader must regenerate).
inline std::string chd_mode1_sector(std::int32_t lba) {
    std::string sector = raw_sector(lba);
    ecc::regenerate_mode1(reinterpret_cast<std::uint8_t*>(sector.data()));
    return sector;
}

// Audio that differs from sector to sector and from one byte of a sample to
// the other, so that a swap shows.
inline std::string chd_audio_sector(std::int32_t lba) {
    std::string sector(2352, '\0');
    for (std::size_t i = 0; i < sector.size(); ++i)
        sector[i] = static_cast<char>((static_cast<std::size_t>(lba) * 7 + i * 3 + i % 2 * 101));
    return sector;
}

}  // namespace vdrive_test
