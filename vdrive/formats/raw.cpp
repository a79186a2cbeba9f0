// Raw 2352-byte sectors, as a drive reads them: a .bin, or a sector.dat of
// rawgrab. Told by the sync pattern at its start; one data track, whose mode
// the first sector's header gives.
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
    std::int64_t whole = file.size() / kRawSectorSize;
    if (whole == 0) {
        why = "holds no whole sector";
        return false;
    }
    if (whole > kMostSectors) {
        why = "holds " + std::to_string(whole) + " sectors, more than a CD can address (" +
              std::to_string(kMostSectors) + ")";
        return false;
    }
    std::uint8_t mode = 0;
    file.read_at(cd::kModeOffset, &mode, 1);
    auto count = static_cast<std::int32_t>(whole);
    image.files = {path};
    Track track;
    track.mode = mode == 2 ? TrackMode::mode2 : TrackMode::mode1;
    track.last = count - 1;
    image.tracks = {track};
    image.extents = {Extent{0, count, Storage::raw, 0, 0, kRawSectorSize, false}};
    return true;
}

}  // namespace

const Format kRawFormat{"raw sectors", probe, open};

}  // namespace vdrive
