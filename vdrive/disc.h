// The disc in the image drive: its layout, and its sectors as raw 2352-byte
// frames and subchannel blocks, read from the image files on demand with
// positioned reads, so that commands never share a file position.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_reader.h"
#include "vdrive/image.h"

namespace vdrive {

struct Disc {
    Image image;
    std::vector<std::unique_ptr<platform::FileReader>> files;  // as image.files
    std::unique_ptr<platform::FileReader> subchannel;          // none when the drive makes it up

    // The track that holds `lba` (0 <= lba < image.sectors).
    const Track& track_at(std::int32_t lba) const;
};

// Recognises the image at `path` and opens its files. False with `why` when
// it is no image the drive serves or cannot be opened.
bool open_disc(const std::string& path, Disc& disc, std::string& why);

// The whole raw sector at `lba` (0 <= lba < sectors): as stored for raw
// tracks; for 2048-byte tracks built as a Mode 1 sector with sync, BCD header
// for LBA + 150, the user data, EDC and ECC. False when the file cannot be read.
bool read_raw_sector(const Disc& disc, std::int32_t lba, std::uint8_t* sector);

// The 2048 bytes of user data of the sector at `lba`.
bool read_user_data(const Disc& disc, std::int32_t lba, std::uint8_t* user_data);

// The raw interleaved P-W block of the sector at `lba`: from the .sub file
// when it has one for this sector, else made up (see subchannel.h).
bool read_subchannel_block(const Disc& disc, std::int32_t lba, std::uint8_t* block);

}  // namespace vdrive
