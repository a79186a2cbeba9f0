// The disc in the image drive: its sectors as raw 2352-byte frames and its
// subchannel blocks, read from the image files on demand.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "vdrive/image.h"

namespace vdrive {

struct Disc {
    Image image;
    std::ifstream data;
    std::ifstream subchannel;  // not open when the drive makes the subchannel up
};

// Recognises the image at `path` and opens its files. False with `why` when
// it is no image the drive serves or cannot be opened.
bool open_disc(const std::string& path, Disc& disc, std::string& why);

// The whole raw sector at `lba` (0 <= lba < sectors): as stored for raw
// images; for 2048-byte images built as a Mode 1 sector with sync, BCD header
// for LBA + 150, the user data, EDC and ECC. False when the file cannot be read.
bool read_raw_sector(Disc& disc, std::int32_t lba, std::uint8_t* sector);

// The 2048 bytes of user data of the sector at `lba`.
bool read_user_data(Disc& disc, std::int32_t lba, std::uint8_t* user_data);

// The raw interleaved P-W block of the sector at `lba`: from the .sub file
// when it has one for this sector, else made up (see subchannel.h).
bool read_subchannel_block(Disc& disc, std::int32_t lba, std::uint8_t* block);

}  // namespace vdrive
