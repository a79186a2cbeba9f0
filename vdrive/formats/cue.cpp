// A cue sheet and the files it names. Told by its extension. Each FILE holds
// the tracks after it, one after another; INDEX times are positions in that
// file, PREGAP and POSTGAP sectors are not in it.
#include <algorithm>

#include "cd/cd_text.h"
#include "common/paths.h"
#include "common/text.h"
#include "vdrive/cue_sheet.h"
#include "vdrive/formats.h"

namespace vdrive {

namespace {

// A sheet is text; anything far larger is something else.
constexpr std::int64_t kLargestCueSheet = 1024 * 1024;

bool probe(const std::string& path, const platform::FileReader&) {
    return equal_ignoring_case(cdkit::extension_of(path), ".cue");
}

const char* type_name(const CueTrack& track) {
    switch (track.mode) {
        case TrackMode::audio:
            return "AUDIO";
        case TrackMode::mode1:
            return track.sector_size == kRawSectorSize ? "MODE1/2352" : "MODE1/2048";
        case TrackMode::mode2:
            return track.sector_size == kRawSectorSize ? "MODE2/2352" : "MODE2/2336";
    }
    return "";
}

Storage storage_of(const CueTrack& track) {
    if (track.sector_size == kCookedSectorSize) return Storage::mode1_cooked;
    if (track.sector_size == kMode2SectorSize) return Storage::mode2_cooked;
    return Storage::raw;
}

void add_gap(Image& image, std::int32_t& lba, std::int32_t count) {
    if (count <= 0) return;
    image.extents.push_back(Extent{lba, count, Storage::generated, 0, 0, 0, false});
    lba += count;
}

struct Placed {
    std::size_t file = 0;  // index into Image::files
    std::int64_t file_size = 0;
    std::int64_t byte = 0;   // where the track's first stored sector begins
    std::int32_t frame = 0;  // the frame of the sheet's times that stands there
};

// The sheet in `file`, read and parsed.
bool read_cue(const platform::FileReader& file, CueSheet& sheet, std::string& why) {
    std::string text;
    if (!read_sheet(file, kLargestCueSheet, text, why)) return false;
    std::string sheet_why;
    if (!parse_cue_sheet(text, sheet, sheet_why)) {
        why = "is no cue sheet the drive serves: " + sheet_why;
        return false;
    }
    return true;
}

// Where each track's sectors begin in its file, each file added to the
// image. Times count sectors of the track they belong to; a later track in
// the same file begins where the one before it ends.
bool place_tracks(const platform::FileSystem& files, const std::string& path, const CueSheet& sheet,
                  Image& image, std::vector<Placed>& placed, std::string& why) {
    std::vector<std::size_t> file_index(sheet.files.size());
    std::vector<std::int64_t> file_size(sheet.files.size());
    for (std::size_t f = 0; f < sheet.files.size(); ++f) {
        if (!add_sheet_file(files, path, sheet.files[f].name, sheet.files[f].line, image,
                            file_index[f], file_size[f], why))
            return false;
    }
    placed.assign(sheet.tracks.size(), Placed{});
    for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
        const CueTrack& track = sheet.tracks[i];
        Placed& p = placed[i];
        p.file = file_index[track.file];
        p.file_size = file_size[track.file];
        p.frame = track.indexes.front().frame;
        if (i > 0 && sheet.tracks[i - 1].file == track.file) {
            const Placed& before = placed[i - 1];
            p.byte = before.byte + static_cast<std::int64_t>(p.frame - before.frame) *
                                       sheet.tracks[i - 1].sector_size;
        } else {
            p.byte = static_cast<std::int64_t>(p.frame) * track.sector_size;
        }
    }
    return true;
}

// One track of the sheet as the layout sees it.
struct TrackInSheet {
    const CueTrack& cue;
    const Placed& placed;
    std::string name;            // of its file, as an error line shows it
    std::string which;           // "track N (line L)"
    std::int64_t stored = 0;     // sectors in its file
    std::int32_t index_one = 0;  // among them
    bool opens_session = false;  // the first track of a session after the first
};

// How many of the track's sectors its file holds: up to where the next
// track in the file begins, or to the file's end.
bool count_stored(const CueSheet& sheet, std::size_t i, const std::vector<Placed>& placed,
                  TrackInSheet& t, std::string& why) {
    std::int64_t end_byte = t.placed.file_size;
    if (i + 1 < sheet.tracks.size() && sheet.tracks[i + 1].file == t.cue.file)
        end_byte = placed[i + 1].byte;
    t.stored = (end_byte - t.placed.byte) / t.cue.sector_size;
    for (const CueIndex& index : t.cue.indexes)
        if (index.number == 1) t.index_one = index.frame - t.placed.frame;
    if (t.placed.byte >= t.placed.file_size || t.stored <= t.index_one) {
        why =
            "names \"" + t.name + "\" for " + t.which + ", which ends before the track's INDEX 01";
        return false;
    }
    if (t.stored > kMostSectors) {
        why = "names \"" + t.name + "\" for " + t.which +
              ", which holds more sectors than a CD can address";
        return false;
    }
    return true;
}

// Raw data sectors: one of the track's first few holds the sync (the first
// may be damaged, for eccsweep to repair).
bool check_sync(const platform::FileSystem& files, const Image& image, const TrackInSheet& t,
                std::string& why) {
    if (t.cue.sector_size != kRawSectorSize || t.cue.mode == TrackMode::audio) return true;
    std::unique_ptr<platform::FileReader> data = files.open(image.files[t.placed.file]);
    bool synced = false;
    for (std::int64_t k = t.index_one; data && !synced && k < t.stored && k < t.index_one + 16; ++k)
        synced = starts_with_sync(*data, t.placed.byte + k * t.cue.sector_size);
    if (!synced) {
        why = "names \"" + t.name + "\" as " + type_name(t.cue) + " for " + t.which +
              ", but none of the track's first sectors holds the sync pattern";
        return false;
    }
    return true;
}

// The track's pregap, stored sectors and postgap from `lba` on, and its
// indexes among them.
bool lay_out(const CueSheet& sheet, const TrackInSheet& t, Image& image, std::int32_t& lba,
             std::string& why) {
    const CueTrack& cue = t.cue;
    const Placed& p = t.placed;
    Track track;
    track.number = cue.number;
    track.mode = cue.mode;
    track.control =
        cue.mode == TrackMode::audio
            ? cue.flags
            : static_cast<std::uint8_t>(kControlData | (cue.flags & kControlCopyPermitted));
    track.isrc = cue.isrc;
    track.session = cue.session;
    track.start = lba;
    // A session's first track has a pregap of two seconds at least, which
    // a sheet that stores none leaves to the drive.
    bool pregap_stored = cue.indexes.front().number == 0;
    add_gap(image, lba,
            t.opens_session && !pregap_stored ? std::max(cue.pregap, kSessionPregap) : cue.pregap);
    std::int32_t stored_first = lba;
    bool swapped = cue.mode == TrackMode::audio && sheet.files[cue.file].motorola;
    image.extents.push_back(Extent{lba, static_cast<std::int32_t>(t.stored), storage_of(cue),
                                   p.file, p.byte, cue.sector_size, false, swapped});
    lba += static_cast<std::int32_t>(t.stored);
    for (const CueIndex& index : cue.indexes) {
        if (index.frame - p.frame >= t.stored) {
            why = "names \"" + t.name + "\" for " + t.which + ", which ends before its INDEX " +
                  std::to_string(index.number);
            return false;
        }
        std::int32_t at = stored_first + index.frame - p.frame;
        if (index.number == 1) track.first = at;
        if (index.number > 1) track.indexes.push_back(at);
    }
    add_gap(image, lba, cue.postgap);
    track.last = lba - 1;
    if (lba > kMostSectors) {
        why = "lays out more sectors than a CD can address (" + std::to_string(kMostSectors) +
              ") by " + t.which;
        return false;
    }
    image.tracks.push_back(track);
    return true;
}

// The sheet's CD-Text: the packs of its CDTEXTFILE as stored (18 bytes
// each, perhaps after the 4-byte header of READ TOC's answer), else packs made
// from its TITLE, PERFORMER and like lines.
bool read_cd_text(const platform::FileSystem& files, const std::string& path, const CueSheet& sheet,
                  Image& image, std::string& why) {
    constexpr std::int64_t kMostPacksBytes = 256 * cd::kTextPackSize;
    constexpr std::int64_t kHeader = 4;
    if (!sheet.cd_text_file.empty()) {
        std::size_t index = 0;
        std::int64_t size = 0;
        std::size_t known = image.files.size();
        if (!add_sheet_file(files, path, sheet.cd_text_file, sheet.cd_text_line, image, index, size,
                            why))
            return false;
        std::unique_ptr<platform::FileReader> file = files.open(image.files[index]);
        if (image.files.size() > known) image.files.pop_back();  // read now, not served as sectors
        std::int64_t skip = size % cd::kTextPackSize == kHeader ? kHeader : 0;
        std::int64_t packs = size - skip;
        if (packs <= 0 || packs % cd::kTextPackSize != 0 || packs > kMostPacksBytes || !file) {
            why = "names \"" + cdkit::printable(sheet.cd_text_file) +
                  "\" as its CDTEXTFILE (line " + std::to_string(sheet.cd_text_line) +
                  "), which holds no CD-Text packs";
            return false;
        }
        image.cd_text.resize(static_cast<std::size_t>(packs));
        if (!file->read_at(skip, image.cd_text.data(), image.cd_text.size())) {
            why = "cannot read its CDTEXTFILE";
            return false;
        }
        return true;
    }
    cd::CdText text;
    text.first_track = sheet.tracks.front().number;
    text.disc = sheet.text;
    for (const CueTrack& track : sheet.tracks) text.tracks.push_back(track.text);
    if (text.empty()) return true;
    image.cd_text = cd::encode_cd_text(text);
    if (image.cd_text.empty())
        image.notes.push_back("its CD-Text is more than a disc's lead-in holds, and is not served");
    return true;
}

bool open(const platform::FileSystem& files, const std::string& path,
          const platform::FileReader& file, Image& image, std::string& why) {
    CueSheet sheet;
    if (!read_cue(file, sheet, why)) return false;
    image.catalog = sheet.catalog;
    image.notes = sheet.notes;
    std::vector<Placed> placed;
    if (!place_tracks(files, path, sheet, image, placed, why)) return false;
    std::int32_t lba = 0;
    for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
        const CueTrack& cue = sheet.tracks[i];
        TrackInSheet t{
            cue, placed[i], cdkit::printable(sheet.files[cue.file].name),
            "track " + std::to_string(cue.number) + " (line " + std::to_string(cue.line) + ")"};
        t.opens_session = i > 0 && cue.session != sheet.tracks[i - 1].session;
        if (t.opens_session) lba += between_sessions(sheet.tracks[i - 1].session);
        if (!count_stored(sheet, i, placed, t, why) || !check_sync(files, image, t, why) ||
            !lay_out(sheet, t, image, lba, why))
            return false;
    }
    return read_cd_text(files, path, sheet, image, why);
}

}  // namespace

const Format kCueFormat{"cue sheet", probe, open};

}  // namespace vdrive
