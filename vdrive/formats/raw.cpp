// Raw 2352-byte sectors, as a drive reads them: a .bin, or a sector.dat of
// rawgrab. Told by the sync pattern at its start, or, for a dump whose first
// sector was damaged, by its name (.bin, .img), a size of whole sectors and
// the sync of one of the sectors after it. One data track, whose mode the
// first sector with its sync intact gives; damaged sectors are served as
// they are stored, for eccsweep to repair.
#include <algorithm>

#include "common/paths.h"
#include "vdrive/formats.h"

namespace vdrive {

namespace {

// Sectors looked at for an intact sync.
constexpr std::int64_t kLookAhead = 16;

// The first of sectors `from` to kLookAhead - 1 whose sync is intact, or -1.
std::int64_t first_intact(const platform::FileReader& file, std::int64_t from) {
    std::int64_t whole = std::min(file.size() / kRawSectorSize, kLookAhead);
    for (std::int64_t k = from; k < whole; ++k)
        if (starts_with_sync(file, k * kRawSectorSize)) return k;
    return -1;
}

bool probe(const std::string& path, const platform::FileReader& file) {
    if (starts_with_sync(file, 0)) return true;
    std::string extension = cdkit::extension_of(path);
    if (!equal_ignoring_case(extension, ".bin") && !equal_ignoring_case(extension, ".img"))
        return false;
    return file.size() > 0 && file.size() % kRawSectorSize == 0 && first_intact(file, 1) > 0;
}

bool open(const platform::FileSystem&, const std::string& path, const platform::FileReader& file,
          Image& image, std::string& why) {
    // A file of 2448-byte sectors (sector and subchannel) starts the same
    // way; none of its later sectors stands 2352 bytes from the one before.
    std::int64_t intact = first_intact(file, 0);
    if (intact == 0 && file.size() >= 2 * kRawSectorSize && first_intact(file, 1) < 0) {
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
    file.read_at(std::max<std::int64_t>(intact, 0) * kRawSectorSize + cd::kModeOffset, &mode, 1);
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
