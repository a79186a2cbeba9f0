// A CHD (version 5) of a CD: its logical bytes are frames of 2352 + 96 bytes,
// each track's frames padded to a multiple of four, and its metadata names
// the tracks. The frames are read through the CHD decoder (chd/), so the
// layout is plain extents 2448 bytes apart. Told by its signature.
#include <algorithm>
#include <map>
#include <sstream>

#include "vdrive/chd/chd.h"
#include "vdrive/formats.h"

namespace vdrive {

namespace {

constexpr std::int32_t kFramesPadTo = 4;

struct StoredMode {
    const char* name;
    TrackMode mode;
    Storage storage;
};

// The track types chdman writes, by their metadata names.
constexpr StoredMode kModes[] = {
    {"MODE1_RAW", TrackMode::mode1, Storage::raw},
    {"MODE1", TrackMode::mode1, Storage::mode1_cooked},
    {"MODE2_RAW", TrackMode::mode2, Storage::raw},
    {"MODE2", TrackMode::mode2, Storage::mode2_cooked},
    {"MODE2_FORM1", TrackMode::mode2, Storage::form1_cooked},
    {"MODE2_FORM2", TrackMode::mode2, Storage::form2_cooked},
    {"MODE2_FORM_MIX", TrackMode::mode2, Storage::mode2_mixed},
    {"AUDIO", TrackMode::audio, Storage::raw},
};

struct TrackEntry {
    std::int64_t at = 0;  // its metadata entry's byte
    int number = 0;
    const StoredMode* type = nullptr;
    std::string subtype = "NONE";
    std::int32_t frames = 0;
    std::int32_t pad = -1;  // -1: to a multiple of four
    std::int32_t pregap = 0;
    std::string pregap_type;
    std::string pregap_sub = "NONE";
    std::int32_t postgap = 0;
};

const StoredMode* mode_named(const std::string& name) {
    for (const StoredMode& m : kModes)
        if (name == m.name) return &m;
    return nullptr;
}

bool refuse(std::string& why, std::string text) {
    why = std::move(text);
    return false;
}

bool to_count(const std::string& text, std::int32_t& value) {
    if (text.empty() || text.size() > 7 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stoi(text);
    return true;
}

// "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:302 ...", up to a NUL.
bool parse_track(const chd::Metadata& entry, TrackEntry& track, std::string& why) {
    std::string where =
        "metadata at byte " + std::to_string(entry.at) + " (" + chd::tag_text(entry.tag) + ")";
    std::string text = entry.data.substr(0, entry.data.find('\0'));
    std::istringstream words(text);
    std::map<std::string, std::string> fields;
    for (std::string word; words >> word;) {
        std::size_t colon = word.find(':');
        if (colon == std::string::npos) return refuse(why, where + " holds \"" + word + "\"");
        fields[word.substr(0, colon)] = word.substr(colon + 1);
    }
    track.at = entry.at;
    std::int32_t number = 0;
    if (!to_count(fields["TRACK"], number) || number < 1 || number > kMostTracks)
        return refuse(why, where + " gives no track number from 1 to 99");
    track.number = number;
    track.type = mode_named(fields["TYPE"]);
    if (!track.type)
        return refuse(why, where + " gives track " + std::to_string(number) + " the type \"" +
                               fields["TYPE"] + "\", which no CD track has");
    if (!to_count(fields["FRAMES"], track.frames) || track.frames <= 0)
        return refuse(why, where + " gives track " + std::to_string(number) + " no frames");
    if (fields.count("SUBTYPE")) track.subtype = fields["SUBTYPE"];
    if (track.subtype != "NONE" && track.subtype != "RW" && track.subtype != "RW_RAW")
        return refuse(why, where + " gives track " + std::to_string(number) + " the subchannel \"" +
                               track.subtype + "\" (only NONE, RW or RW_RAW)");
    for (auto [name, value] :
         {std::pair{"PREGAP", &track.pregap}, std::pair{"POSTGAP", &track.postgap},
          std::pair{"PAD", &track.pad}}) {
        if (fields.count(name) && !to_count(fields[name], *value))
            return refuse(why, where + " gives track " + std::to_string(number) + " " + name + ":" +
                                   fields[name] + ", no count of frames");
    }
    track.pregap_type = fields["PGTYPE"];
    if (fields.count("PGSUB")) track.pregap_sub = fields["PGSUB"];
    if (track.pregap_type.starts_with('V') && track.pregap > track.frames)
        return refuse(why, where + " stores a pregap of " + std::to_string(track.pregap) +
                               " frames in track " + std::to_string(number) + " of " +
                               std::to_string(track.frames));
    return true;
}

bool read_tracks(const std::vector<chd::Metadata>& metadata, std::vector<TrackEntry>& tracks,
                 std::string& why) {
    for (const chd::Metadata& entry : metadata) {
        if (entry.tag != chd::tag("CHT2") && entry.tag != chd::tag("CHTR") &&
            entry.tag != chd::tag("CHGD"))
            continue;
        TrackEntry track;
        if (!parse_track(entry, track, why)) return false;
        tracks.push_back(track);
    }
    if (tracks.empty()) return refuse(why, "holds no CD track metadata (CHT2, CHTR or CHGD)");
    std::stable_sort(tracks.begin(), tracks.end(),
                     [](const TrackEntry& a, const TrackEntry& b) { return a.number < b.number; });
    for (std::size_t n = 0; n < tracks.size(); ++n) {
        if (tracks[n].number != static_cast<int>(n) + 1)
            return refuse(why, "metadata at byte " + std::to_string(tracks[n].at) +
                                   " gives track " + std::to_string(tracks[n].number) +
                                   " where track " + std::to_string(n + 1) + " belongs");
    }
    return true;
}

Extent stored_extent(std::int32_t lba, std::int32_t count, std::int64_t frame, Storage storage,
                     TrackMode mode, const std::string& subchannel) {
    Extent extent;
    extent.first = lba;
    extent.count = count;
    extent.storage = storage;
    extent.offset = frame * chd::kFrameBytes;
    extent.stride = static_cast<std::int32_t>(chd::kFrameBytes);
    extent.swapped = mode == TrackMode::audio;
    extent.subchannel_follows = subchannel == "RW" || subchannel == "RW_RAW";
    extent.subchannel_packed = subchannel == "RW";
    return extent;
}

Extent generated_extent(std::int32_t lba, std::int32_t count) {
    Extent extent;
    extent.first = lba;
    extent.count = count;
    extent.storage = Storage::generated;
    return extent;
}

bool lay_out(const std::vector<TrackEntry>& entries, const chd::Header& header, Image& image,
             std::string& why) {
    std::int32_t lba = 0;
    std::int64_t frame = 0;
    for (const TrackEntry& entry : entries) {
        const StoredMode& type = *entry.type;
        Track track;
        track.number = entry.number;
        track.mode = type.mode;
        track.control = type.mode == TrackMode::audio ? 0 : kControlData;
        track.start = lba;
        bool pregap_stored = entry.pregap_type.starts_with('V');
        std::int32_t body = entry.frames;
        if (entry.pregap > 0 && pregap_stored) {
            // The pregap's frames come first, in their own type.
            const StoredMode* gap = mode_named(entry.pregap_type.substr(1));
            const StoredMode& gap_type = gap ? *gap : type;
            image.extents.push_back(stored_extent(lba, entry.pregap, frame, gap_type.storage,
                                                  gap_type.mode, entry.pregap_sub));
            body -= entry.pregap;
            lba += entry.pregap;
            frame += entry.pregap;
        } else if (entry.pregap > 0) {
            image.extents.push_back(generated_extent(lba, entry.pregap));
            lba += entry.pregap;
        }
        track.first = lba;
        if (body > 0)
            image.extents.push_back(
                stored_extent(lba, body, frame, type.storage, type.mode, entry.subtype));
        lba += body;
        frame += body;
        if (entry.postgap > 0) {
            image.extents.push_back(generated_extent(lba, entry.postgap));
            lba += entry.postgap;
        }
        track.last = lba - 1;
        if (track.last < track.first)
            return refuse(why, "metadata at byte " + std::to_string(entry.at) + " leaves track " +
                                   std::to_string(entry.number) + " no frames after its pregap");
        frame += entry.pad >= 0 ? entry.pad
                                : (kFramesPadTo - entry.frames % kFramesPadTo) % kFramesPadTo;
        image.tracks.push_back(track);
        if (lba > kMostSectors)
            return refuse(
                why, "lays out " + std::to_string(lba) + " sectors, more than a CD can address");
    }
    std::uint64_t stored = header.logical_bytes / chd::kFrameBytes;
    // The last track's padding may be left out.
    std::int64_t needed =
        frame - (entries.back().pad >= 0
                     ? entries.back().pad
                     : (kFramesPadTo - entries.back().frames % kFramesPadTo) % kFramesPadTo);
    if (static_cast<std::uint64_t>(needed) > stored)
        return refuse(why, "metadata gives its tracks " + std::to_string(needed) +
                               " frames, and the header (at byte 32) stores " +
                               std::to_string(stored));
    return true;
}

bool probe(const std::string&, const platform::FileReader& file) {
    return chd::has_signature(file);
}

bool open(const platform::FileSystem& files, const std::string& path,
          const platform::FileReader& file, Image& image, std::string& why) {
    chd::Header header;
    std::vector<chd::Hunk> map;
    std::vector<chd::Metadata> metadata;
    std::vector<TrackEntry> tracks;
    if (!chd::read_header(file, header, why) || !chd::can_decompress(header, why) ||
        !chd::read_map(file, header, map, why) ||
        !chd::read_metadata(file, header, metadata, why) || !read_tracks(metadata, tracks, why))
        return false;
    std::string missing = chd::missing_parent(files, path, header);
    if (!missing.empty()) return refuse(why, missing);
    image.files = {path};
    image.openings = {Opening::chd};
    return lay_out(tracks, header, image, why);
}

}  // namespace

const Format kChdFormat{"CHD", probe, open};

}  // namespace vdrive
