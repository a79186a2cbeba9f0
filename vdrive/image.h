// A disc image's layout: the tracks of the disc and where each sector's bytes
// are stored, decided once when the drive is opened. Which formats are
// known, and how each is read, is formats.h's.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cd/sector.h"
#include "platform/file_system.h"

namespace vdrive {

inline constexpr std::int32_t kRawSectorSize = static_cast<std::int32_t>(cd::kSectorSize);
inline constexpr std::int32_t kCookedSectorSize = static_cast<std::int32_t>(cd::kCookedSectorSize);
inline constexpr std::int32_t kMode2SectorSize = 2336;    // a Mode 2 sector after its header
inline constexpr std::int32_t kForm2UserDataSize = 2324;  // the user data of an XA Form 2 sector
inline constexpr std::int32_t kMostSectors = cd::kMostSectors;
inline constexpr int kMostTracks = 99;
inline constexpr int kMostSessions = 99;

// Between two sessions lie the lead-out of the one and the lead-in of the
// next, which no read reaches; the next session's first track then opens
// with a pregap of two seconds. The first session's lead-out is 90 seconds
// long, every later one's 30.
inline constexpr std::int32_t kFirstLeadOut = 6750;
inline constexpr std::int32_t kLaterLeadOut = 2250;
inline constexpr std::int32_t kLeadIn = 4500;
inline constexpr std::int32_t kSessionPregap = 150;

// The sectors no read reaches after session `session` ends: its lead-out and
// the next session's lead-in.
constexpr std::int32_t between_sessions(int session) {
    return (session == 1 ? kFirstLeadOut : kLaterLeadOut) + kLeadIn;
}

enum class TrackMode {
    audio,
    mode1,
    mode2,  // formless or XA Form 1/Form 2: each sector's subheader says which
};

// The Q channel's control nibble: bit 2 data, bit 1 digital copy permitted,
// bit 3 four-channel audio, bit 0 pre-emphasis.
inline constexpr std::uint8_t kControlData = 0x4;
inline constexpr std::uint8_t kControlCopyPermitted = 0x2;
inline constexpr std::uint8_t kControlFourChannel = 0x8;
inline constexpr std::uint8_t kControlPreEmphasis = 0x1;

struct Track {
    int number = 1;
    int session = 1;
    TrackMode mode = TrackMode::mode1;
    std::uint8_t control = kControlData;
    std::int32_t start = 0;             // LBA of index 0; `first` when the track has no pregap
    std::int32_t first = 0;             // LBA of index 1
    std::int32_t last = 0;              // its last LBA
    std::vector<std::int32_t> indexes;  // LBAs of index 2, 3 and on
    std::string isrc;                   // 12 characters, or none

    std::int32_t pregap() const { return first - start; }
    // The index number at `lba` (0 in the pregap).
    int index_at(std::int32_t lba) const;
};

// How a run of sectors is stored.
enum class Storage {
    raw,           // 2352 bytes, as a drive reads them
    mode1_cooked,  // the 2048 bytes of Mode 1 user data
    mode2_cooked,  // the 2336 bytes after a Mode 2 sector's header, served as stored
    form1_cooked,  // the 2048 bytes of XA Form 1 user data: zero subheader, EDC and ECC made
    form2_cooked,  // the 2324 bytes of XA Form 2 user data: Form 2 subheader, EDC made
    mode2_mixed,   // subheader and user data in 2336 bytes: EDC and ECC made for the
                   // form the subheader gives
    generated,     // nothing: a gap the sheet asks for, built from zeros
    unreadable,    // nothing: the lead-out and lead-in between two sessions
};

// What a generated sector holds: zeros in the track's mode unless the sheet
// names another (cdrdao's ZERO MODE2_FORM2 in a Mode 1 track, say).
enum class Blank { track, audio, mode0, mode1, mode2, form1, form2 };

struct Extent {
    std::int32_t first = 0;  // LBA of its first sector
    std::int32_t count = 0;
    Storage storage = Storage::raw;
    std::size_t file = 0;                  // index into Image::files
    std::int64_t offset = 0;               // byte where sector `first` begins
    std::int32_t stride = kRawSectorSize;  // bytes from one sector to the next
    // 96 bytes of subchannel follow each stored sector (cdrdao's RW_RAW or RW).
    bool subchannel_follows = false;
    // Audio samples stored most significant byte first (cdrdao's files, a
    // sheet's MOTOROLA files): swapped to the order a drive reads.
    bool swapped = false;
    Blank blank = Blank::track;  // for generated sectors
    // With `subchannel_follows`: packed R-W instead of raw P-W.
    bool subchannel_packed = false;
};

struct SectorRun {
    std::int32_t first = 0;  // LBA
    std::int32_t count = 0;
};

// A point of the full table of contents as an image stores it (CloneCD).
struct TocEntry {
    std::uint8_t session = 1;
    std::uint8_t adr_control = 0;
    std::uint8_t tno = 0;
    std::uint8_t point = 0;
    std::uint8_t min = 0, sec = 0, frame = 0;
    std::uint8_t zero = 0;
    std::uint8_t pmin = 0, psec = 0, pframe = 0;
};

enum class SubchannelLayout {
    interleaved,    // raw P-W as a drive returns it (rawgrab's sector.sub)
    deinterleaved,  // 12 bytes of P, then Q, ... W (CloneCD's .sub)
};

// How a file of an image is read: its bytes as stored, or the logical bytes
// of a CHD, decompressed as they are read.
enum class Opening { as_stored, chd };

// The disc type a TOC gives for `tracks`: 0x20 CD-ROM XA where one of them
// is a Mode 2 track, else 0x00 CD-DA or CD-ROM.
std::uint8_t disc_type_of(std::span<const Track> tracks);

struct Image {
    std::vector<std::string> files;  // the files that hold the sectors
    std::vector<Opening> openings;   // as `files`; a file without one is read as stored
    // In order, each one ending where the next starts, but for the lead-out
    // and lead-in between two sessions.
    std::vector<Track> tracks;
    std::vector<Extent> extents;  // in LBA order, covering every sector
    std::int32_t sectors = 0;     // LBA of the lead-out: every sector before it is served
    std::string subchannel_path;  // "" when the drive makes the subchannel up
    std::int32_t subchannel_blocks = 0;
    SubchannelLayout subchannel_layout = SubchannelLayout::interleaved;
    // Runs of sectors whose blocks the subchannel file leaves out, as a
    // CloneCD image leaves out the gap between two sessions: the blocks
    // after a run stand that much earlier in the file, and the drive makes
    // up those within it. In LBA order.
    std::vector<SectorRun> subchannel_unstored;
    std::string catalog;                // the media catalogue number, 13 digits, or none
    std::vector<TocEntry> stored_toc;   // the full TOC as stored; made from the tracks when empty
    std::vector<std::uint8_t> cd_text;  // CD-Text packs of 18 bytes, as stored, or none
    // Things the image holds that the drive does not serve, for the user.
    std::vector<std::string> notes;

    // The track that holds `lba` (0 <= lba < sectors); between two sessions,
    // the next session's first track.
    const Track& track_at(std::int32_t lba) const;
    // The number of the last session (sessions count from 1, one after another).
    int sessions() const { return tracks.empty() ? 0 : tracks.back().session; }
    // Where session `session` ends: the LBA of its lead-out.
    std::int32_t lead_out_of(int session) const;
    // The disc type of the TOC: 0x00 CD-DA or CD-ROM, 0x20 CD-ROM XA.
    std::uint8_t disc_type() const { return disc_type_of(tracks); }
};

// Why a file is not served. A file that cannot be read may be readable later;
// a file no format claims, or whose format refused what it holds, stays
// refused until the file is changed.
enum class Refusal {
    unreadable,    // the file itself cannot be read
    not_an_image,  // no format claims it
    content,       // a format claims it and cannot serve what it holds
};

// Recognises the file at `path` among `files` by the first format of the
// registry that claims it, and reads its layout. False for anything no
// format serves, with `why` in words fit for an error line after the file's
// name and, when `refusal` is given, the kind of refusal.
bool recognise_image(const platform::FileSystem& files, const std::string& path, Image& image,
                     std::string& why, Refusal* refusal = nullptr);

// `name` as a file of the image whose sheet is in `directory`: the sheet
// names its files relative to itself, and may name them in a folder inside
// its own. As written if it exists, else the one entry whose name differs
// only in letter case (sheets made on other systems often name their files
// in capitals); an absolute path (Unix or Windows) falls back to its last
// name beside the sheet. "" when there is none, or when the name would leave
// the sheet's folder.
std::string find_beside(const platform::FileSystem& files, const std::string& directory,
                        const std::string& name);

// Letter case matters neither in a sheet's commands nor, on the systems that
// sheets often come from, in the file names it gives.
bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace vdrive
