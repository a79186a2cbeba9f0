#include "vdrive/formats.h"

#include "cd/subchannel.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace vdrive {

namespace {

// Every format's sectors may come with a .sub file of the data file's name.
void attach_subchannel(Image& image) {
    fs::path data(image.files.front());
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
        std::min<std::uintmax_t>(size / cd::kSubchannelBlockSize, kMostSectors));
}

}  // namespace

std::span<const Format* const> formats() {
    // Sheets first: they are told by name. Raw sectors before ISO images: a
    // raw image of an ISO disc would pass for both.
    static const Format* const list[] = {&kCueFormat, &kRawFormat, &kIsoFormat};
    return list;
}

bool starts_with_sync(const platform::FileReader& file, std::int64_t offset) {
    std::uint8_t head[cd::kSyncSize];
    return file.read_at(offset, head, sizeof head) &&
           std::memcmp(head, cd::kSyncPattern, cd::kSyncSize) == 0;
}

bool count_sectors(std::int64_t file_size, Track& track, std::string& why) {
    std::int64_t whole = (file_size - track.first_byte) / track.sector_size;
    if (file_size <= track.first_byte || whole == 0) {
        why = "holds no whole sector";
        return false;
    }
    if (whole > kMostSectors) {
        why = "holds " + std::to_string(whole) + " sectors, more than a CD can address (" +
              std::to_string(kMostSectors) + ")";
        return false;
    }
    track.last = track.first + static_cast<std::int32_t>(whole) - 1;
    return true;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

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
    image = Image{};
    std::error_code ec;
    (void)fs::file_size(path, ec);
    if (ec) {
        why = "cannot be read: " + ec.message();
        return false;
    }
    std::unique_ptr<platform::FileReader> file = platform::open_file_reader(path);
    if (!file) {
        why = "cannot be opened for reading";
        return false;
    }
    for (const Format* format : formats()) {
        if (!format->probe(path, *file)) continue;
        if (!format->open(path, *file, image, why)) return false;
        image.sectors = image.tracks.back().last + 1;
        attach_subchannel(image);
        return true;
    }
    why =
        "is no disc image: it starts without the sync pattern of raw sectors and has no volume "
        "descriptor at sector 16 of 2048-byte sectors";
    return false;
}

}  // namespace vdrive
