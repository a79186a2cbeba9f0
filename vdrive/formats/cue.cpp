// A cue sheet and the image file it names. Told by its extension.
#include <filesystem>

#include "vdrive/cue_sheet.h"
#include "vdrive/formats.h"

namespace fs = std::filesystem;

namespace vdrive {

namespace {

// A cue sheet is a few lines; anything far larger is something else.
constexpr std::int64_t kLargestCueSheet = 64 * 1024;

bool probe(const std::string& path, const platform::FileReader&) {
    return equal_ignoring_case(fs::path(path).extension().string(), ".cue");
}

bool open(const std::string& path, const platform::FileReader& file, Image& image,
          std::string& why) {
    if (file.size() > kLargestCueSheet) {
        why = "is too large for a cue sheet";
        return false;
    }
    std::string text(static_cast<std::size_t>(file.size()), '\0');
    if (!file.read_at(0, text.data(), text.size())) {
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
    std::string data_path = find_beside(directory, sheet.file);
    if (data_path.empty()) {
        why = "names the image file \"" + sheet.file + "\", which is not beside it";
        return false;
    }
    std::error_code ec;
    (void)fs::file_size(data_path, ec);
    std::unique_ptr<platform::FileReader> data = platform::open_file_reader(data_path);
    if (ec || !data) {
        why =
            "names \"" + sheet.file + "\", which cannot be read" + (ec ? ": " + ec.message() : "");
        return false;
    }
    Track track;
    track.sector_size = sheet.sector_size;
    track.first_byte = static_cast<std::int64_t>(sheet.first_frame) * sheet.sector_size;
    if (track.sector_size == kRawSectorSize && !starts_with_sync(*data, track.first_byte)) {
        why = "names \"" + sheet.file +
              "\" as MODE1/2352, but its track starts without the sync pattern";
        return false;
    }
    std::string count_why;
    if (!count_sectors(data->size(), track, count_why)) {
        why = "names \"" + sheet.file + "\", which " + count_why;
        return false;
    }
    image.files = {data_path};
    image.tracks = {track};
    return true;
}

}  // namespace

const Format kCueFormat{"cue sheet", probe, open};

}  // namespace vdrive
