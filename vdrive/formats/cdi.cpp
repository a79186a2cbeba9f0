// A DiscJuggler image (.cdi): every track's sectors, pregap included, one
// after the other from the file's start, then a descriptor of the sessions
// and tracks. The file's last 4 bytes say where the descriptor starts (its
// offset in versions 2 and 3, its length from the end in version 3.5), the
// 4 before them the version: 0x80000004 (2), 0x80000005 (3), 0x80000006
// (3.5). Every number is stored least significant byte first. The
// descriptor holds the number of sessions; each session the number of its
// tracks, then a track header for each, then 12 bytes (13 from version 3).
// A track header:
//
//   4 zero bytes, or 12 whose first 4 are not zero (later builds of 3.0)
//   20 bytes of mark: 00 00 01 00 00 00 FF FF FF FF, twice
//   4 bytes of settings, the length of a file name and the name
//   19 bytes (a zero, ten for an ISRC, 2, 0)
//   the most sectors of the disc, or 0x80000000 and 8 bytes more (4.x)
//   2, then the pregap and the length (from index 1) in sectors, 6 zeros,
//   the mode (0 audio, 1 Mode 1, 2 Mode 2), 4 zeros, the session and the
//   track (counted from 0), index 1's LBA, pregap and length together, 16
//   zeros, the sector size (0 2048, 1 2336, 2 2352), the control (0 audio,
//   4 data), a zero, the length again and 20 zeros
//   from version 3: 9 bytes, and 78 more when those are 00 and FF eight
//   times (3.0 build 780)
#include <algorithm>
#include <cstring>

#include "common/byte_order.h"
#include "common/paths.h"
#include "vdrive/formats.h"

namespace vdrive {

namespace {

constexpr std::uint32_t kVersion2 = 0x80000004;
constexpr std::uint32_t kVersion3 = 0x80000005;
constexpr std::uint32_t kVersion35 = 0x80000006;
constexpr std::uint32_t kVersion4Mark = 0x80000000;
constexpr std::int64_t kLargestDescriptor = 1024 * 1024;
constexpr std::uint8_t kTrackMark[20] = {0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::uint8_t kBuild780Mark[9] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

std::string at_byte(std::int64_t at) {
    return " at byte " + std::to_string(at);
}

bool probe(const std::string& path, const platform::FileReader& file) {
    std::uint8_t tail[8];
    if (file.size() >= 8 && file.read_at(file.size() - 8, tail, 8)) {
        std::uint32_t version = cdkit::get_le32(tail);
        if (version == kVersion2 || version == kVersion3 || version == kVersion35) return true;
    }
    return equal_ignoring_case(cdkit::extension_of(path), ".cdi");
}

// The descriptor, read whole, taken field by field; every read past its end
// leaves `failed` set and reads zeros.
struct Cursor {
    std::vector<std::uint8_t> bytes;
    std::int64_t base = 0;  // the file's byte where the descriptor starts
    std::size_t at = 0;
    bool failed = false;

    std::int64_t offset() const { return base + static_cast<std::int64_t>(at); }
    const std::uint8_t* take(std::size_t n) {
        static const std::uint8_t zeros[128] = {};
        if (failed || n > bytes.size() - at) {
            failed = true;
            return zeros;
        }
        at += n;
        return bytes.data() + at - n;
    }
    std::uint32_t u8() { return *take(1); }
    std::uint32_t u16() {
        const std::uint8_t* p = take(2);
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
    }
    std::uint32_t u32() { return cdkit::get_le32(take(4)); }
    void skip(std::size_t n) {
        while (n > 0 && !failed) {
            std::size_t step = std::min<std::size_t>(n, 128);
            take(step);
            n -= step;
        }
    }
};

struct Entry {
    std::int64_t at = 0;  // the byte its header starts at
    std::uint32_t pregap = 0, length = 0, mode = 0, session = 0, track = 0, lba = 0, total = 0,
                  size_code = 0, control = 0;
};

bool read_entry(Cursor& c, std::uint32_t version, Entry& entry, std::string& why) {
    entry.at = c.offset();
    if (c.u32() != 0) c.skip(8);
    std::int64_t mark_at = c.offset();
    if (std::memcmp(c.take(sizeof kTrackMark), kTrackMark, sizeof kTrackMark) != 0 && !c.failed) {
        why = "has no track mark" + at_byte(mark_at) + " in the track header" + at_byte(entry.at);
        return false;
    }
    c.skip(4);
    c.skip(c.u8());
    c.skip(19);
    if (c.u32() == kVersion4Mark) c.skip(8);
    c.skip(2);
    entry.pregap = c.u32();
    entry.length = c.u32();
    c.skip(6);
    entry.mode = c.u32();
    c.skip(4);
    entry.session = c.u32();
    entry.track = c.u32();
    entry.lba = c.u32();
    entry.total = c.u32();
    c.skip(16);
    entry.size_code = c.u32();
    entry.control = c.u32();
    c.skip(1 + 4 + 20);
    if (version != kVersion2) {
        if (std::memcmp(c.take(sizeof kBuild780Mark), kBuild780Mark, sizeof kBuild780Mark) == 0)
            c.skip(78);
    }
    if (c.failed) {
        why = "has a track header" + at_byte(entry.at) + " that runs past the descriptor's end";
        return false;
    }
    return true;
}

bool read_descriptor(const platform::FileReader& file, Cursor& c, std::uint32_t& version,
                     std::string& why) {
    std::uint8_t tail[8];
    if (file.size() < 8 || !file.read_at(file.size() - 8, tail, 8)) {
        why = "is too short for a DiscJuggler image";
        return false;
    }
    version = cdkit::get_le32(tail);
    std::uint32_t where = cdkit::get_le32(tail + 4);
    if (version != kVersion2 && version != kVersion3 && version != kVersion35) {
        why = "has version " + std::to_string(version) + at_byte(file.size() - 8) +
              " (DiscJuggler images are of 0x80000004, 0x80000005 or 0x80000006)";
        return false;
    }
    std::int64_t start = version == kVersion35 ? file.size() - where : where;
    if (where == 0 || start < 0 || start >= file.size() - 8 ||
        file.size() - start > kLargestDescriptor) {
        why = "puts its descriptor" + at_byte(start) + " (from the word" +
              at_byte(file.size() - 4) + "), where none can stand";
        return false;
    }
    c.base = start;
    c.bytes.resize(static_cast<std::size_t>(file.size() - 8 - start));
    if (!file.read_at(start, c.bytes.data(), c.bytes.size())) {
        why = "cannot be read";
        return false;
    }
    return true;
}

bool storage_of(const Entry& e, TrackMode& mode, Storage& storage, std::int32_t& size) {
    static constexpr std::int32_t kSizes[] = {2048, 2336, 2352};
    if (e.mode > 2 || e.size_code > 2) return false;
    size = kSizes[e.size_code];
    mode = e.mode == 0 ? TrackMode::audio : e.mode == 1 ? TrackMode::mode1 : TrackMode::mode2;
    if (size == kRawSectorSize) {
        storage = Storage::raw;
        return true;
    }
    if (mode == TrackMode::audio) return false;
    if (size == kCookedSectorSize) {
        storage = mode == TrackMode::mode1 ? Storage::mode1_cooked : Storage::form1_cooked;
        return true;
    }
    storage = mode == TrackMode::mode1 ? Storage::mode2_cooked : Storage::mode2_mixed;
    return mode == TrackMode::mode2;
}

// Where the tracks read so far leave off, for the next one.
struct Place {
    std::int64_t offset = 0;  // the file's byte of its first sector
    std::int32_t shift = -1;  // the first track's pregap, before LBA 0; -1 before it
};

// Track `n` of session `session` (both counted from 0), from its header.
bool read_track(Cursor& c, std::uint32_t version, std::uint32_t session, std::uint32_t n,
                Place& place, Image& image, std::string& why) {
    Entry e;
    if (!read_entry(c, version, e, why)) return false;
    std::string where = "track header" + at_byte(e.at);
    Track track;
    Storage storage{};
    std::int32_t size = 0;
    if (!storage_of(e, track.mode, storage, size)) {
        why = "has a " + where + " of mode " + std::to_string(e.mode) + " and sector size " +
              std::to_string(e.size_code) + ", which is no known way to store a sector";
        return false;
    }
    if (e.track != n || e.session != session || e.total != e.pregap + e.length || e.length == 0 ||
        e.total > static_cast<std::uint32_t>(kMostSectors) ||
        e.lba > static_cast<std::uint32_t>(kMostSectors)) {
        why = "has a " + where + " that gives track " + std::to_string(e.track) + " of session " +
              std::to_string(e.session) + " a pregap of " + std::to_string(e.pregap) + " and " +
              std::to_string(e.length) + " sectors in " + std::to_string(e.total) +
              ", where track " + std::to_string(n) + " of session " + std::to_string(session) +
              " was next";
        return false;
    }
    if (place.shift < 0) place.shift = static_cast<std::int32_t>(e.pregap);
    track.number = static_cast<int>(image.tracks.size()) + 1;
    track.session = static_cast<int>(session) + 1;
    track.control = track.mode == TrackMode::audio ? 0 : kControlData;
    if ((e.control & kControlData) != track.control) {
        why = "has a " + where + " whose control and mode disagree on audio";
        return false;
    }
    track.first = static_cast<std::int32_t>(e.lba) + place.shift;
    track.start = track.first - static_cast<std::int32_t>(e.pregap);
    track.last = track.first + static_cast<std::int32_t>(e.length) - 1;
    std::int32_t expected = 0;
    if (!image.tracks.empty()) {
        const Track& before = image.tracks.back();
        expected = before.last + 1;
        // The lead-out and lead-in between two sessions are in no file.
        if (before.session != track.session) expected += between_sessions(before.session);
    }
    if (track.start != expected) {
        why = "has a " + where + " that puts track " + std::to_string(track.number) + " at LBA " +
              std::to_string(static_cast<std::int64_t>(e.lba)) + " after a pregap of " +
              std::to_string(e.pregap) + ", where LBA " + std::to_string(expected - place.shift) +
              " is next";
        return false;
    }
    std::int64_t bytes = static_cast<std::int64_t>(e.total) * size;
    if (place.offset + bytes > c.base) {
        why = "has a " + where + " whose " + std::to_string(e.total) + " sectors of " +
              std::to_string(size) + " bytes from byte " + std::to_string(place.offset) +
              " run into the descriptor" + at_byte(c.base);
        return false;
    }
    image.tracks.push_back(track);
    image.extents.push_back(Extent{track.start, static_cast<std::int32_t>(e.total), storage, 0,
                                   place.offset, size, false});
    place.offset += bytes;
    return true;
}

bool open(const platform::FileSystem&, const std::string& path, const platform::FileReader& file,
          Image& image, std::string& why) {
    Cursor c;
    std::uint32_t version = 0;
    if (!read_descriptor(file, c, version, why)) return false;
    std::uint32_t sessions = c.u16();
    if (sessions == 0 || sessions > static_cast<std::uint32_t>(kMostSessions) || c.failed) {
        why = "has a descriptor" + at_byte(c.base) + " that gives " + std::to_string(sessions) +
              " sessions (1 to 99)";
        return false;
    }
    image.files = {path};
    Place place;
    for (std::uint32_t session = 0; session < sessions; ++session) {
        std::int64_t tracks_at = c.offset();
        std::uint32_t count = c.u16();
        if (count == 0 || image.tracks.size() + count > static_cast<std::size_t>(kMostTracks)) {
            why = "has a session" + at_byte(tracks_at) + " of " + std::to_string(count) +
                  " tracks, where 1 to " + std::to_string(kMostTracks - image.tracks.size()) +
                  " can follow";
            return false;
        }
        for (std::uint32_t n = 0; n < count; ++n)
            if (!read_track(c, version, session, n, place, image, why)) return false;
        // The session's type, a zero and where the last session starts; a
        // zero more from version 3.
        c.skip(version == kVersion2 ? 12 : 13);
    }
    return true;
}

}  // namespace

const Format kCdiFormat{"DiscJuggler", probe, open};

}  // namespace vdrive
