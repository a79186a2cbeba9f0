// A mixed-mode disc made in the test, with every byte known, and the same
// disc written in each image format the drive serves.
//
// Track 1: Mode 1 data, LBA 0 to 39. Track 2: audio with pre-emphasis, a
// two-second pregap of silence (LBA 40 to 189, index 0), index 1 at LBA 190
// and index 2 at 205, to LBA 219. Track 3: audio with an ISRC, LBA 220 to
// 279. The disc has a catalogue number.
#pragma once

#include <cstdint>
#include <string>

#include "platform/memory_files.h"
#include "tests/harness/process.h"

namespace vdrive_test {

struct Mixed {
    static constexpr std::int32_t kTrack2Start = 40;
    static constexpr std::int32_t kTrack2First = 190;
    static constexpr std::int32_t kTrack2Index2 = 205;
    static constexpr std::int32_t kTrack3First = 220;
    static constexpr std::int32_t kSectors = 280;
    static constexpr const char* kCatalog = "0123456789012";
    static constexpr const char* kIsrc = "USABC0012345";
};

// The raw sector at `lba`, and all of them in order.
std::string mixed_sector(std::int32_t lba);
std::string mixed_sectors();

// The files of each format, by name; the one to open is "disc.cue",
// "disc.ccd" or "disc.toc". `blocks` is the raw P-W subchannel of every
// sector, in order, for the formats that store it.
harness::Files mixed_cue();
harness::Files mixed_cue_in_three_files();
harness::Files mixed_cue_with_pregap_command();
harness::Files mixed_clonecd(const std::string& blocks);
harness::Files mixed_cdrdao(const std::string& blocks);

// `files` in memory, each in `folder` under its name.
inline platform::MemoryFiles in_memory(const harness::Files& files,
                                       const std::string& folder = "disc") {
    platform::MemoryFiles memory;
    for (const auto& [name, bytes] : files) memory.put(folder + "/" + name, bytes);
    return memory;
}

}  // namespace vdrive_test
