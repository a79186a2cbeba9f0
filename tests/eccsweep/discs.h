// Discs made in the test with every byte known and every error field in
// order, for eccsweep to check: the image drive's mixed-mode disc in each
// format with a Mode 1 track whose sectors carry their EDC and ECC, and a
// disc with a Mode 2 track of Form 1 and Form 2 sectors.
#pragma once

#include <cstdint>
#include <string>

#include "tests/harness/process.h"

namespace eccsweep_test {

// A Mode 1 sector at `lba` (user data that differs from sector to sector),
// its error fields made by the library (which tests/ecc holds to the
// reference encoder).
std::string mode1_sector(std::int32_t lba);

// The mixed disc (tests/vdrive/mixed_disc.h: Mode 1 track at LBA 0 to 39,
// audio after it) in each format, its Mode 1 sectors made valid; the data
// file's name and the bytes from one sector to the next in it.
struct MixedImage {
    harness::Files files;
    std::string open;  // the file to open
    std::string data;  // the file that holds the Mode 1 track, from its first byte
    std::size_t stride = 2352;
};
MixedImage mixed_cue();
MixedImage mixed_cue_in_three_files();
MixedImage mixed_cue_with_pregap_command();
MixedImage mixed_clonecd();
MixedImage mixed_cdrdao();

// A disc of three tracks in one file, "xa.bin" with "xa.cue": Mode 1 at LBA
// 0 to 9, Mode 2 at 10 to 29 (Form 1 at 10 to 19, Form 2 with an EDC at 20
// to 24, Form 2 whose EDC was left zero at 25 to 29), audio at 30 to 39.
// With `cooked` the Mode 2 track is stored as 2336-byte sectors
// (MODE2/2336).
struct XaDisc {
    static constexpr std::int32_t kMode2Start = 10;
    static constexpr std::int32_t kForm2Start = 20;
    static constexpr std::int32_t kNoEdcStart = 25;
    static constexpr std::int32_t kAudioStart = 30;
    static constexpr std::int32_t kSectors = 40;
};
std::string xa_sector(std::int32_t lba);
harness::Files xa_disc(bool cooked = false);

// The bytes of sector `lba` in a file of sectors `stride` bytes apart.
std::size_t at(std::int32_t lba, std::size_t stride = 2352);

}  // namespace eccsweep_test
