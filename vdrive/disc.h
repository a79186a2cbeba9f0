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

// What a sector holds, as READ CD's expected sector type names it.
enum class SectorType {
    cdda = 1,
    mode1 = 2,
    mode2_formless = 3,
    mode2_form1 = 4,
    mode2_form2 = 5,
};

struct Disc {
    Image image;
    std::vector<std::unique_ptr<platform::FileReader>> files;  // as image.files
    std::unique_ptr<platform::FileReader> subchannel;          // none when the drive makes it up

    const Track& track_at(std::int32_t lba) const { return image.track_at(lba); }
};

// Recognises the image at `path` among `files` and opens its files, which
// stay open with the disc. False with `why` (and the kind of refusal, when
// `refusal` is given) when it is no image the drive serves or cannot be
// opened.
bool open_disc(const platform::FileSystem& files, const std::string& path, Disc& disc,
               std::string& why, Refusal* refusal = nullptr);

// The whole raw sector at `lba` (0 <= lba < sectors) and its type: as stored
// for raw sectors; built around what is stored otherwise (sync, the BCD
// header for LBA + 150 and the mode; for Mode 1 user data, EDC and ECC too);
// zeros in the track's mode for a gap that is not stored. False when a file
// cannot be read.
bool read_sector(const Disc& disc, std::int32_t lba, std::uint8_t* sector, SectorType& type);
bool read_raw_sector(const Disc& disc, std::int32_t lba, std::uint8_t* sector);
// A sector outside the disc's sectors, in the lead-in (lba < 0) or the
// lead-out (lba >= sectors): zeros in the mode of the track nearest it,
// with the header and error fields of a data track's.
void read_outside_sector(const Disc& disc, std::int32_t lba, std::uint8_t* sector,
                         SectorType& type);

// Up to `count` sectors of Mode 1 user data from `lba` on, read straight
// into `out` where the image stores them as 2048-byte sectors: how many were
// read, 0 where the sectors are stored some other way (or cannot be read).
// What hosts read most, so it skips building whole sectors.
std::int32_t read_stored_user_data(const Disc& disc, std::int32_t lba, std::int32_t count,
                                   std::uint8_t* out);

// The raw interleaved P-W block of the sector at `lba`: as the image stores
// it (with the sector, or in a .sub file of either layout), else made up
// (see subchannel.h).
bool read_subchannel_block(const Disc& disc, std::int32_t lba, std::uint8_t* block);

}  // namespace vdrive
