// 2048-byte sectors of user data: an ISO 9660 or UDF image. Told by the
// volume descriptor in sector 16.
#include <algorithm>
#include <array>
#include <string_view>

#include "vdrive/formats.h"

namespace vdrive {

namespace {

// ISO 9660 and the volume recognition sequence of ECMA-167 (UDF) both put a
// five-letter identifier at byte 1 of the descriptor in sector 16.
constexpr std::int64_t kVolumeDescriptorOffset = 16 * kCookedSectorSize + 1;
constexpr std::array<std::string_view, 7> kVolumeIdentifiers = {"CD001", "BEA01", "NSR02", "NSR03",
                                                                "TEA01", "BOOT2", "CDW02"};

bool probe(const std::string&, const platform::FileReader& file) {
    char id[5];
    if (!file.read_at(kVolumeDescriptorOffset, id, sizeof id)) return false;
    return std::find(kVolumeIdentifiers.begin(), kVolumeIdentifiers.end(),
                     std::string_view(id, sizeof id)) != kVolumeIdentifiers.end();
}

bool open(const platform::FileSystem&, const std::string& path, const platform::FileReader& file,
          Image& image, std::string& why) {
    std::int64_t whole = file.size() / kCookedSectorSize;
    if (whole > kMostSectors) {
        why = "holds " + std::to_string(whole) + " sectors, more than a CD can address (" +
              std::to_string(kMostSectors) + ")";
        return false;
    }
    auto count = static_cast<std::int32_t>(whole);
    image.files = {path};
    Track track;
    track.last = count - 1;
    image.tracks = {track};
    image.extents = {Extent{0, count, Storage::mode1_cooked, 0, 0, kCookedSectorSize, false}};
    return true;
}

}  // namespace

const Format kIsoFormat{"ISO 9660 / UDF", probe, open};

}  // namespace vdrive
