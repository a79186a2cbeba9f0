#include "vdrive/image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "ecc/mode1.h"
#include "vdrive/cue_sheet.h"
#include "vdrive/subchannel.h"

namespace fs = std::filesystem;

namespace vdrive {

namespace {

// ISO 9660 and the volume recognition sequence of ECMA-167 (UDF) both put a
// five-letter identifier at byte 1 of the descriptor in sector 16.
constexpr std::int64_t kVolumeDescriptorOffset = 16 * kCookedSectorSize + 1;
constexpr std::array<std::string_view, 7> kVolumeIdentifiers = {"CD001", "BEA01", "NSR02", "NSR03",
                                                                "TEA01", "BOOT2", "CDW02"};
// A cue sheet is a few lines; anything far larger is something else.
constexpr std::uintmax_t kLargestCueSheet = 64 * 1024;

bool read_at(const std::string& path, std::int64_t offset, char* out, std::size_t length) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    in.read(out, static_cast<std::streamsize>(length));
    return in.gcount() == static_cast<std::streamsize>(length);
}

bool starts_with_sync(const std::string& path, std::int64_t offset) {
    std::array<char, ecc::kSyncSize> head{};
    return read_at(path, offset, head.data(), head.size()) &&
           std::memcmp(head.data(), ecc::kSyncPattern, ecc::kSyncSize) == 0;
}

bool has_volume_descriptor(const std::string& path) {
    std::array<char, 5> id{};
    if (!read_at(path, kVolumeDescriptorOffset, id.data(), id.size())) return false;
    std::string_view text(id.data(), id.size());
    return std::find(kVolumeIdentifiers.begin(), kVolumeIdentifiers.end(), text) !=
           kVolumeIdentifiers.end();
}

// Sector count from `first_byte` on, within what headers can address.
bool count_sectors(std::uintmax_t size, Image& image, std::string& why) {
    std::int64_t whole = (static_cast<std::int64_t>(size) - image.first_byte) / image.sector_size;
    if (static_cast<std::int64_t>(size) <= image.first_byte || whole == 0) {
        why = "holds no whole sector";
        return false;
    }
    if (whole > kMostSectors) {
        why = "holds " + std::to_string(whole) + " sectors, more than a CD can address (" +
              std::to_string(kMostSectors) + ")";
        return false;
    }
    image.sectors = static_cast<std::int32_t>(whole);
    return true;
}

void attach_subchannel(Image& image) {
    fs::path data(image.data_path);
    fs::path sub_name = data.filename().replace_extension(".sub");
    image.subchannel_path = find_beside(data.parent_path().string(), sub_name.string());
    image.subchannel_blocks = 0;
    if (image.subchannel_path.empty()) return;
    std::error_code ec;
    std::uintmax_t size = fs::file_size(image.subchannel_path, ec);
    if (ec) {
        image.subchannel_path.clear();
        return;
    }
    image.subchannel_blocks = static_cast<std::int32_t>(
        std::min<std::uintmax_t>(size / kSubchannelBlockSize, kMostSectors));
}

bool recognise_cue_sheet(const std::string& path, std::uintmax_t size, Image& image,
                         std::string& why) {
    if (size > kLargestCueSheet) {
        why = "is too large for a cue sheet";
        return false;
    }
    std::string text(size, '\0');
    if (!read_at(path, 0, text.data(), text.size())) {
        why = "cannot be read";
        return false;
    }
    CueSheet sheet{};
    std::string sheet_why;
    if (!parse_cue_sheet(text, sheet, sheet_why)) {
        why = "is no cue sheet of one data track: " + sheet_why;
        return false;
    }
    std::string directory = fs::path(path).parent_path().string();
    image.data_path = find_beside(directory, sheet.file);
    if (image.data_path.empty()) {
        why = "names the image file \"" + sheet.file + "\", which is not beside it";
        return false;
    }
    image.sector_size = sheet.sector_size;
    image.first_byte = static_cast<std::int64_t>(sheet.first_frame) * sheet.sector_size;
    std::error_code ec;
    std::uintmax_t data_size = fs::file_size(image.data_path, ec);
    if (ec) {
        why = "names \"" + sheet.file + "\", which cannot be read: " + ec.message();
        return false;
    }
    if (image.sector_size == kRawSectorSize &&
        !starts_with_sync(image.data_path, image.first_byte)) {
        why = "names \"" + sheet.file +
              "\" as MODE1/2352, but its track starts without the sync pattern";
        return false;
    }
    std::string count_why;
    if (!count_sectors(data_size, image, count_why)) {
        why = "names \"" + sheet.file + "\", which " + count_why;
        return false;
    }
    return true;
}

}  // namespace

std::string find_beside(const std::string& directory, const std::string& name) {
    fs::path dir = directory.empty() ? fs::path(".") : fs::path(directory);
    fs::path exact = dir / name;
    std::error_code ec;
    if (fs::is_regular_file(exact, ec)) return (fs::path(directory) / name).string();
    fs::path folder = exact.parent_path();
    std::string wanted = exact.filename().string();
    std::string found;
    // Stepped with error codes: a folder that cannot be read ends the search
    // instead of throwing.
    for (fs::directory_iterator entry(folder, ec); !ec && entry != fs::directory_iterator();
         entry.increment(ec)) {
        std::string candidate = entry->path().filename().string();
        std::error_code kind_ec;
        if (equal_ignoring_case(candidate, wanted) && entry->is_regular_file(kind_ec) &&
            (found.empty() || candidate < found))
            found = candidate;
    }
    if (found.empty()) return "";
    return (fs::path(directory) / fs::path(name).parent_path() / found).string();
}

bool recognise_image(const std::string& path, Image& image, std::string& why) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        why = "cannot be read: " + ec.message();
        return false;
    }
    image = Image{};
    if (equal_ignoring_case(fs::path(path).extension().string(), ".cue")) {
        if (!recognise_cue_sheet(path, size, image, why)) return false;
    } else {
        image.data_path = path;
        image.first_byte = 0;
        if (starts_with_sync(path, 0)) {
            image.sector_size = kRawSectorSize;
            // A file of 2448-byte sectors (sector and subchannel) starts the
            // same way; its second sector does not stand at byte 2352.
            if (size >= 2 * kRawSectorSize && !starts_with_sync(path, kRawSectorSize)) {
                why =
                    "starts with the sync pattern, but its second sector does not stand at "
                    "byte 2352 (raw sectors of 2352 bytes only)";
                return false;
            }
        } else if (has_volume_descriptor(path)) {
            image.sector_size = kCookedSectorSize;
        } else {
            why =
                "is no disc image: it starts without the sync pattern of raw sectors and has "
                "no volume descriptor at sector 16 of 2048-byte sectors";
            return false;
        }
        if (!count_sectors(size, image, why)) return false;
    }
    attach_subchannel(image);
    return true;
}

}  // namespace vdrive
