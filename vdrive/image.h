// A disc image's layout: the tracks of the disc, the files that hold their
// sectors and the file of its subchannel, decided once when the drive is
// opened. Which formats are known, and how each is read, is formats.h's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cd/sector.h"

namespace vdrive {

inline constexpr std::int32_t kRawSectorSize = static_cast<std::int32_t>(cd::kSectorSize);
inline constexpr std::int32_t kCookedSectorSize = static_cast<std::int32_t>(cd::kCookedSectorSize);
inline constexpr std::int32_t kMostSectors = cd::kMostSectors;

enum class TrackMode { mode1 };

// The Q channel's control nibble.
inline constexpr std::uint8_t kControlData = 0x4;

struct Track {
    int number = 1;
    TrackMode mode = TrackMode::mode1;
    std::uint8_t control = kControlData;
    std::int32_t pregap = 0;  // sectors of index 0 before `first`
    std::int32_t first = 0;   // LBA of index 1
    std::int32_t last = 0;    // its last LBA
    // Where its sectors are stored: file `file` of the image, `first` from
    // byte `first_byte`, each `sector_size` bytes (raw, or user data only).
    std::size_t file = 0;
    std::int32_t sector_size = kRawSectorSize;
    std::int64_t first_byte = 0;
};

struct Image {
    std::vector<std::string> files;  // the files that hold the sectors
    std::vector<Track> tracks;       // in order, without gaps between them
    std::int32_t sectors = 0;        // LBA of the lead-out: every sector before it is served
    std::string subchannel_path;     // "" when the drive makes the subchannel up
    std::int32_t subchannel_blocks = 0;
};

// Recognises the file at `path` by the first format of the registry that
// claims it, and reads its layout. False for anything no format serves, with
// `why` in words fit for an error line after the file's name.
bool recognise_image(const std::string& path, Image& image, std::string& why);

// `name` beside `directory`: as written if it exists, else the one entry whose
// name differs only in letter case (sheets made on other systems often name
// their files in capitals). "" when there is none.
std::string find_beside(const std::string& directory, const std::string& name);

// Letter case matters neither in a sheet's commands nor, on the systems that
// sheets often come from, in the file names it gives.
bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace vdrive
