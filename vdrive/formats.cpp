#include "vdrive/formats.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <system_error>

#include "cd/subchannel.h"
#include "common/paths.h"
#include "common/text.h"
#include "vdrive/cue_sheet.h"

namespace vdrive {

namespace {

// The parts of a name, with either slash as a separator, as sheets made on
// other systems write them.
std::vector<std::string> parts_of(const std::string& name) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

bool is_absolute(const std::string& name) {
    bool drive_letter =
        name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    return !name.empty() && (name[0] == '/' || name[0] == '\\' || drive_letter);
}

// The whole subchannel blocks in a file of `size` bytes, as many as a CD
// can address at most.
std::int32_t blocks_in(std::int64_t size) {
    return static_cast<std::int32_t>(std::min<std::uintmax_t>(
        static_cast<std::uintmax_t>(size) / cd::kSubchannelBlockSize, kMostSectors));
}

bool is_regular(const platform::FileSystem& files, const std::string& path) {
    return files.status(path).kind == platform::FileKind::regular;
}

// The entry of `folder` named `wanted`, as written or else in another letter
// case; "" when there is none.
std::string entry_named(const platform::FileSystem& files, const std::string& folder,
                        const std::string& wanted) {
    if (is_regular(files, cdkit::join_path(folder, wanted))) return wanted;
    std::string found;
    for (const std::string& candidate : files.entries(folder)) {
        if (equal_ignoring_case(candidate, wanted) &&
            is_regular(files, cdkit::join_path(folder, candidate)) &&
            (found.empty() || candidate < found))
            found = candidate;
    }
    return found;
}

// Inside `folder` once links are followed: a link in the sheet's folder may
// not lead a sheet's reader elsewhere.
bool stays_inside(const platform::FileSystem& files, const std::string& folder,
                  const std::string& file) {
    std::string base = files.canonical(folder.empty() ? "." : folder);
    if (base.empty()) return false;
    std::string target = files.canonical(file);
    if (target.empty()) return false;
    return cdkit::path_within(base, target);
}

// Why what `status` describes cannot be read as an image, in the system's
// words; "" for a regular file.
std::string why_not_regular(const platform::FileStatus& status) {
    switch (status.kind) {
        case platform::FileKind::regular:
            return "";
        case platform::FileKind::directory:
            return std::make_error_code(std::errc::is_a_directory).message();
        case platform::FileKind::other:
            return std::make_error_code(std::errc::not_supported).message();
        case platform::FileKind::none:
            break;
    }
    return status.error;
}

// Every format's sectors may come with a .sub file: named after the first
// data file, or else after the sheet.
void attach_subchannel(const platform::FileSystem& files, const std::string& opened, Image& image) {
    if (!image.subchannel_path.empty()) return;
    // A sheet of generated sectors alone names no data file.
    std::vector<std::string> names = image.files.empty()
                                         ? std::vector<std::string>{opened}
                                         : std::vector<std::string>{image.files.front(), opened};
    for (const std::string& named : names) {
        std::string sub_name = cdkit::with_extension(cdkit::file_name(named), ".sub");
        image.subchannel_path = find_beside(files, cdkit::parent_folder(named), sub_name);
        if (!image.subchannel_path.empty()) break;
    }
    image.subchannel_blocks = 0;
    if (image.subchannel_path.empty()) return;
    platform::FileStatus sub = files.status(image.subchannel_path);
    if (sub.kind != platform::FileKind::regular) {
        image.subchannel_path.clear();
        return;
    }
    image.subchannel_blocks = blocks_in(sub.size);
}

}  // namespace

std::span<const Format* const> formats() {
    // Sheets first: they are told by name; then a CHD by its signature. Then
    // the images that keep their layout at their end (Nero, DiscJuggler) or
    // beside them (Alcohol): their sectors start like raw ones. Raw sectors
    // before ISO images: a raw image of an ISO disc would pass for both.
    static const Format* const list[] = {&kCueFormat, &kCloneCdFormat, &kTocFormat,
                                         &kChdFormat, &kNrgFormat,     &kMdsFormat,
                                         &kCdiFormat, &kRawFormat,     &kIsoFormat};
    return list;
}

int Track::index_at(std::int32_t lba) const {
    if (lba < first) return 0;
    return 1 + static_cast<int>(std::upper_bound(indexes.begin(), indexes.end(), lba) -
                                indexes.begin());
}

const Track& Image::track_at(std::int32_t lba) const {
    auto after = std::upper_bound(tracks.begin(), tracks.end(), lba,
                                  [](std::int32_t at, const Track& t) { return at <= t.last; });
    return after == tracks.end() ? tracks.back() : *after;
}

std::int32_t Image::lead_out_of(int session) const {
    std::int32_t end = 0;
    for (const Track& track : tracks)
        if (track.session <= session) end = track.last + 1;
    return end;
}

std::uint8_t disc_type_of(std::span<const Track> tracks) {
    constexpr std::uint8_t kCdRomXa = 0x20;
    bool mode2 = std::any_of(tracks.begin(), tracks.end(),
                             [](const Track& t) { return t.mode == TrackMode::mode2; });
    return mode2 ? kCdRomXa : 0x00;
}

bool starts_with_sync(const platform::FileReader& file, std::int64_t offset) {
    std::uint8_t head[cd::kSyncSize];
    return file.read_at(offset, head, sizeof head) && cd::has_sync(head);
}

bool read_sheet(const platform::FileReader& file, std::int64_t most, std::string& text,
                std::string& why) {
    if (file.size() > most) {
        why = "is too large for its kind of sheet (" + std::to_string(file.size()) +
              " bytes, at most " + std::to_string(most) + ")";
        return false;
    }
    text.assign(static_cast<std::size_t>(file.size()), '\0');
    if (!file.read_at(0, text.data(), text.size())) {
        why = "cannot be read";
        return false;
    }
    return true;
}

bool leaves_folder(const std::string& name) {
    if (is_absolute(name)) return false;  // taken by its last name
    int depth = 0;
    for (const std::string& part : parts_of(name)) {
        if (part == "..") {
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
    }
    return false;
}

std::int32_t subchannel_blocks_of(const platform::FileSystem& files, const std::string& path) {
    platform::FileStatus sub = files.status(path);
    return sub.kind == platform::FileKind::regular ? blocks_in(sub.size) : 0;
}

std::string find_beside(const platform::FileSystem& files, const std::string& directory,
                        const std::string& name) {
    if (name.empty() || leaves_folder(name)) return "";
    std::vector<std::string> parts = parts_of(name);
    // The name's own folders, with this system's separator.
    std::string relative;
    if (is_absolute(name)) {
        relative = parts.back();
    } else {
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            if (!parts[i].empty() && parts[i] != ".")
                relative = cdkit::join_path(relative, parts[i]);
        relative = cdkit::join_path(relative, parts.back());
    }
    std::string sub_folder = cdkit::parent_folder(relative);
    std::string dir = directory.empty() ? "." : directory;
    std::string found =
        entry_named(files, cdkit::join_path(dir, sub_folder), cdkit::file_name(relative));
    if (found.empty()) return "";
    if (!stays_inside(files, dir, cdkit::join_path(cdkit::join_path(dir, sub_folder), found)))
        return "";
    return cdkit::join_path(cdkit::join_path(directory, sub_folder), found);
}

bool add_sheet_file(const platform::FileSystem& files, const std::string& sheet_path,
                    const std::string& name, int line, Image& image, std::size_t& index,
                    std::int64_t& size, std::string& why) {
    std::string where;
    if (line > 0) where.append(" on line ").append(std::to_string(line));
    std::string shown;
    shown.append("\"").append(cdkit::printable(name)).append("\"");
    if (leaves_folder(name)) {
        why = "names " + shown + where + ", which is outside the sheet's folder";
        return false;
    }
    std::string path = find_beside(files, cdkit::parent_folder(sheet_path), name);
    if (path.empty()) {
        why = "names the image file " + shown + where + ", which is not beside it";
        return false;
    }
    std::unique_ptr<platform::FileReader> reader = files.open(path);
    if (!reader) {
        why = "names " + shown + where + ", which cannot be read";
        return false;
    }
    size = reader->size();
    auto known = std::find(image.files.begin(), image.files.end(), path);
    index = static_cast<std::size_t>(known - image.files.begin());
    if (known == image.files.end()) image.files.push_back(path);
    return true;
}

// What stands before the first track's index 1 belongs to the lead-in's
// pregap, before LBA 0, which no drive reads: the program area starts there.
void drop_first_pregap(Image& image) {
    std::int32_t shift = image.tracks.front().first;
    if (shift <= 0) return;
    std::vector<Extent> kept;
    for (Extent extent : image.extents) {
        std::int32_t skip = std::clamp(shift - extent.first, 0, extent.count);
        extent.count -= skip;
        extent.offset += static_cast<std::int64_t>(skip) * extent.stride;
        extent.first = extent.first + skip - shift;
        if (extent.count > 0) kept.push_back(extent);
    }
    image.extents = kept;
    for (Track& track : image.tracks) {
        track.start = std::max(track.start - shift, 0);
        track.first -= shift;
        track.last -= shift;
        for (std::int32_t& index : track.indexes) index -= shift;
    }
}

namespace {

// Where `track` must start when the track before it ended at `expected`: right
// there, or, when it opens the next session, beyond the lead-out and lead-in
// between them (as long as a writer makes them, or as a disc's TOC says).
bool starts_in_place(const Track& before, const Track& track, std::int32_t expected) {
    if (track.session == before.session) return track.start == expected;
    return track.session == before.session + 1 && track.start > expected;
}

// The lead-out and lead-in between each two sessions, which no file
// stores, put among the extents.
void add_session_gaps(Image& image) {
    for (std::size_t i = 1; i < image.tracks.size(); ++i) {
        const Track& before = image.tracks[i - 1];
        const Track& track = image.tracks[i];
        if (track.session == before.session) continue;
        Extent gap{
            before.last + 1, track.start - before.last - 1, Storage::unreadable, 0, 0, 0, false};
        auto at = std::find_if(image.extents.begin(), image.extents.end(),
                               [&](const Extent& e) { return e.first >= track.start; });
        image.extents.insert(at, gap);
    }
}

}  // namespace

bool finish_layout(Image& image, std::string& why) {
    if (image.tracks.empty()) {
        why = "holds no track";
        return false;
    }
    if (image.tracks.front().session != 1) {
        why = "starts with session " + std::to_string(image.tracks.front().session);
        return false;
    }
    drop_first_pregap(image);
    std::int32_t expected = 0;
    const Track* before = nullptr;
    for (const Track& track : image.tracks) {
        bool placed = before ? starts_in_place(*before, track, expected) : track.start == 0;
        if (!placed || track.first < track.start || track.last < track.first) {
            why = "lays out track " + std::to_string(track.number) + " where no track can stand";
            return false;
        }
        // Index 2 and on: each after the one before it, within the track.
        std::int32_t index_before = track.first;
        for (std::size_t n = 0; n < track.indexes.size(); ++n) {
            if (track.indexes[n] <= index_before || track.indexes[n] > track.last) {
                why = "puts index " + std::to_string(n + 2) + " of track " +
                      std::to_string(track.number) + " at LBA " + std::to_string(track.indexes[n]) +
                      ", outside the track or out of order";
                return false;
            }
            index_before = track.indexes[n];
        }
        expected = track.last + 1;
        before = &track;
    }
    if (expected > kMostSectors) {
        why = "holds " + std::to_string(expected) + " sectors, more than a CD can address (" +
              std::to_string(kMostSectors) + ")";
        return false;
    }
    image.sectors = expected;
    if (image.sessions() > 1) add_session_gaps(image);
    std::int32_t covered = 0;
    for (const Extent& extent : image.extents) {
        if (extent.first != covered || extent.count <= 0) {
            why = "stores its sectors out of order";
            return false;
        }
        covered += extent.count;
    }
    if (covered != image.sectors) {
        why = "stores " + std::to_string(covered) + " sectors for " +
              std::to_string(image.sectors) + " of tracks";
        return false;
    }
    return true;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

bool recognise_image(const platform::FileSystem& files, const std::string& path, Image& image,
                     std::string& why, Refusal* refusal) {
    Refusal ignored;
    Refusal& kind = refusal ? *refusal : ignored;
    image = Image{};
    kind = Refusal::unreadable;
    std::string not_regular = why_not_regular(files.status(path));
    if (!not_regular.empty()) {
        why = "cannot be read: " + not_regular;
        return false;
    }
    std::unique_ptr<platform::FileReader> file = files.open(path);
    if (!file) {
        why = "cannot be opened for reading";
        return false;
    }
    for (const Format* format : formats()) {
        if (!format->probe(path, *file)) continue;
        kind = Refusal::content;
        if (!format->open(files, path, *file, image, why)) return false;
        if (!finish_layout(image, why)) return false;
        attach_subchannel(files, path, image);
        return true;
    }
    kind = Refusal::not_an_image;
    why =
        "is no disc image: it starts without the sync pattern of raw sectors and has no volume "
        "descriptor at sector 16 of 2048-byte sectors";
    return false;
}

}  // namespace vdrive
