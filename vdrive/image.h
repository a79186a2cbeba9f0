// What kind of disc image a file is, and where its sectors and subchannel
// stand, decided once when the drive is opened.
#pragma once

#include <cstdint>
#include <string>

namespace vdrive {

inline constexpr std::int32_t kRawSectorSize = 2352;
inline constexpr std::int32_t kCookedSectorSize = 2048;
// 99:59:74 is the last address a sector header or the Q channel can write.
inline constexpr std::int32_t kMostSectors = 449850;

struct Image {
    std::string data_path;        // the file that holds the sectors
    std::int32_t sector_size;     // kRawSectorSize or kCookedSectorSize
    std::int64_t first_byte;      // where LBA 0 starts in it
    std::int32_t sectors;         // whole sectors from there on
    std::string subchannel_path;  // "" when the drive makes the subchannel up
    std::int32_t subchannel_blocks;
};

// Raw 2352-byte sectors (the sync pattern at the start), 2048-byte sectors
// with a volume descriptor at sector 16 (an ISO image), or a .cue sheet with
// one MODE1/2352 or MODE1/2048 track naming its file. False for anything else,
// with `why` in words fit for an error line.
bool recognise_image(const std::string& path, Image& image, std::string& why);

// `name` beside `directory`: as written if it exists, else the one entry whose
// name differs only in letter case (sheets made on other systems often name
// their files in capitals). "" when there is none.
std::string find_beside(const std::string& directory, const std::string& name);

}  // namespace vdrive
