// Raw 2352-byte sectors, as a drive reads them: a .bin, or a sector.dat of
// rawgrab. Told by the sync pattern at its start.
#include "vdrive/formats.h"

namespace vdrive {

namespace {

bool probe(const std::string&, const platform::FileReader& file) {
    return starts_with_sync(file, 0);
}

bool open(const std::string& path, const platform::FileReader& file, Image& image,
          std::string& why) {
    // A file of 2448-byte sectors (sector and subchannel) starts the same
    // way; its second sector does not stand at byte 2352.
    if (file.size() >= 2 * kRawSectorSize && !starts_with_sync(file, kRawSectorSize)) {
        why =
            "starts with the sync pattern, but its second sector does not stand at byte 2352 "
            "(raw sectors of 2352 bytes only)";
        return false;
    }
    image.files = {path};
    Track track;
    track.sector_size = kRawSectorSize;
    if (!count_sectors(file.size(), track, why)) return false;
    image.tracks = {track};
    return true;
}

}  // namespace

const Format kRawFormat{"raw sectors", probe, open};

}  // namespace vdrive
